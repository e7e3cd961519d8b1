#include "affiliate/ActivityPromotion.h"

#include "settings/FileUtil.h"
#include "settings/IniFile.h"
#include "text/TextUtil.h"

namespace {

constexpr std::string_view kSection = "推广";
constexpr std::string_view kKey = "是否开启";
constexpr std::string_view kOn = "开启";
constexpr std::string_view kOff = "关闭";

bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

ActivityPromotion::ActivityPromotion(std::filesystem::path configDir) : m_dir(std::move(configDir)) {}

void ActivityPromotion::reset()
{
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    std::filesystem::remove(stateFile(), ec);
    std::filesystem::remove(textFile(), ec);
    m_on = false;
    m_text.clear();
    m_textUnsaved = false;
}

void ActivityPromotion::saveState(bool on) const
{
    IniFile ini = IniFile::parse(TextUtil::gbkToUtf8(FileUtil::readFile(stateFile()).value_or("")));
    ini.setValue(kSection, kKey, on ? kOn : kOff);
    FileUtil::writeFileAtomic(stateFile(), TextUtil::utf8ToGbk(ini.serialise()));
}

void ActivityPromotion::saveText(std::string_view text) const
{
    FileUtil::writeFileAtomic(textFile(), TextUtil::utf8ToGbk(text));
}

ActivityPromotion::View ActivityPromotion::open()
{
    std::lock_guard lock(m_mutex);
    saveUnsavedText();
    const std::string saved = TextUtil::gbkToUtf8(FileUtil::readFile(textFile()).value_or(""));
    const IniFile ini = IniFile::parse(TextUtil::gbkToUtf8(FileUtil::readFile(stateFile()).value_or("")));
    View view{saved.empty() ? std::string(kStartText) : saved, ini.value(kSection, kKey) == kOn};
    if (view.on) {
        m_on = true;
        m_text = saved;
    }
    return view;
}

ActivityPromotion::Toggle ActivityPromotion::toggle(std::string_view boxText)
{
    std::lock_guard lock(m_mutex);
    m_textUnsaved = false;
    if (m_on) {
        m_on = false;
        m_text.clear();
        saveState(false);
        saveText({});
        return {{std::string(boxText), false}, {}};
    }
    if (blank(boxText)) {
        return {{std::string(boxText), false}, std::string(kEmptyTextMessage)};
    }
    m_on = true;
    m_text = std::string(boxText);
    saveState(true);
    saveText(boxText);
    return {{std::string(boxText), true}, {}};
}

void ActivityPromotion::textEdited(std::string_view boxText)
{
    std::lock_guard lock(m_mutex);
    if (!m_on) {
        return;
    }
    m_text = std::string(boxText);
    m_textUnsaved = true;
}

void ActivityPromotion::saveEditedText()
{
    std::lock_guard lock(m_mutex);
    saveUnsavedText();
}

void ActivityPromotion::saveUnsavedText()
{
    if (m_on && m_textUnsaved) {
        saveText(m_text);
    }
    m_textUnsaved = false;
}

bool ActivityPromotion::isOn() const
{
    std::lock_guard lock(m_mutex);
    return m_on;
}

std::string ActivityPromotion::text() const
{
    std::lock_guard lock(m_mutex);
    return m_on ? m_text : std::string();
}
