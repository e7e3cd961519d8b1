#include "app/SessionSaver.h"

#include <future>

SessionSaver::SessionSaver(SettingsStore& settings, const GroupLists& groups, SendPool& pool,
                           ActivityLog& log)
    : m_settings(settings), m_groups(groups), m_pool(pool), m_log(log),
      m_worker([this](std::stop_token stop) { run(stop); })
{
}

SessionSaver::~SessionSaver()
{
    m_worker.request_stop();
    m_worker.join();
}

void SessionSaver::loadsEnded()
{
    m_loaded.store(true);
}

bool SessionSaver::saveInBackground(Done done)
{
    if (!m_loaded.load()) {
        m_log.add(kNotLoaded);
        return false;
    }
    m_settings.update([this](Settings& s) { m_groups.saveTo(s); });
    Job job{m_settings.snapshot(), m_pool.snapshot(), {}};
    std::function<void(Settings&)> fileEdit;
    {
        std::lock_guard lock(m_mutex);
        fileEdit = m_fileEdit;
    }
    if (fileEdit) {
        auto edited = std::make_shared<Settings>(*job.settings);
        fileEdit(*edited);
        job.settings = std::move(edited);
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting) {
            job.done = std::move(m_waiting->done);
        }
        if (done) {
            job.done.push_back(std::move(done));
        }
        m_waiting = std::move(job);
    }
    m_wake.notify_one();
    return true;
}

bool SessionSaver::save()
{
    auto written = std::make_shared<std::promise<bool>>();
    std::future<bool> result = written->get_future();
    if (!saveInBackground([written](bool ok) { written->set_value(ok); })) {
        return false;
    }
    return result.get();
}

void SessionSaver::setFileEdit(std::function<void(Settings&)> edit)
{
    std::lock_guard lock(m_mutex);
    m_fileEdit = std::move(edit);
}

bool SessionSaver::idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_waiting && !m_writing;
}

void SessionSaver::run(std::stop_token stop)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // A stop still lets the waiting save through: closing relies on it.
            m_wake.wait(lock, stop, [this] { return m_waiting.has_value(); });
            if (!m_waiting) {
                return;
            }
            job = std::move(*m_waiting);
            m_waiting.reset();
            m_writing = true;
        }
        // Both are written, whatever became of the other.
        const bool settingsWritten = m_settings.saveSettings(*job.settings);
        const bool written = m_pool.save(job.pool) && settingsWritten;
        {
            std::lock_guard lock(m_mutex);
            m_writing = false;
        }
        for (const Done& done : job.done) {
            done(written);
        }
    }
}
