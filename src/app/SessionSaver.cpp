#include "app/SessionSaver.h"

SessionSaver::SessionSaver(SettingsStore& settings, const GroupLists& groups, ActivityLog& log)
    : m_settings(settings), m_groups(groups), m_log(log)
{
}

void SessionSaver::loadsEnded()
{
    m_loaded.store(true);
}

bool SessionSaver::save()
{
    if (!m_loaded.load()) {
        m_log.add(kNotLoaded);
        return false;
    }
    m_settings.update([this](Settings& s) { m_groups.saveTo(s); });
    return m_settings.save();
}
