#include "tools/ManualAssistant.h"

#include "affiliate/PoolEntryPreparer.h"
#include "compose/EmojiLists.h"
#include "compose/ImageMarkup.h"
#include "compose/MessageComposer.h"
#include "log/ActivityLog.h"
#include "platform/HtmlEditor.h"
#include "platform/MessageDialog.h"
#include "platform/Runtime.h"
#include "pool/PoolEntry.h"
#include "pool/SendPool.h"
#include "settings/SettingsStore.h"
#include "text/RegexMatcher.h"
#include "text/TextUtil.h"
#include "tools/EditorHtml.h"
#include "tools/ManualConverter.h"
#include "tools/PastedPictures.h"

#include <condition_variable>
#include <mutex>

namespace {

// Scripts, styles, tags and character entities: what a WeChat text must not carry.
constexpr std::string_view kMarkupPattern =
    R"(<script[\s\S]*?</script>|<style[\s\S]*?</style>|<[^>]+>|&.{1,8};)";
constexpr std::string_view kPositionPrompt = "选择";

bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

// The text from its first line that holds something to its last: a picture that stood first or
// last leaves an empty line where it was, which removeBlankLines keeps at the edges.
std::string withoutEdgeBlankLines(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t lineBreak = text.rfind('\n', first);
    const std::size_t start = lineBreak == std::string_view::npos ? 0 : lineBreak + 1;
    const std::size_t lineEnd = text.find("\r\n", text.find_last_not_of(" \t\r\n"));
    return std::string(
        text.substr(start, (lineEnd == std::string_view::npos ? text.size() : lineEnd) - start));
}

bool positionMissing(const std::string& pidText)
{
    return pidText.empty() || contains(pidText, kPositionPrompt);
}

} // namespace

ManualAssistant::ManualAssistant(Deps deps, View view) : m_deps(std::move(deps)), m_view(std::move(view)) {}

ManualAssistant::~ManualAssistant()
{
    *m_alive = false;
    requestStop();
}

void ManualAssistant::requestStop()
{
    m_conversion.request_stop();
    m_pictures.request_stop();
}

void ManualAssistant::post(std::function<void()> fn)
{
    m_deps.runtime.uiThread().post([alive = m_alive, fn = std::move(fn)] {
        if (*alive) {
            fn();
        }
    });
}

bool ManualAssistant::handOver(std::stop_token stop, const std::function<void()>& fn)
{
    UiThread& ui = m_deps.runtime.uiThread();
    if (ui.isUiThread()) {
        fn();
        return true;
    }
    // The UI thread may be the one stopping this run and waiting for it: a hand-over it has not
    // started yet is called off instead of waited for.
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool started = false;
        bool done = false;
        bool cancelled = false;
    };
    auto state = std::make_shared<State>();
    ui.post([state, &fn] {
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled) {
                return;
            }
            state->started = true;
        }
        fn();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    if (state->changed.wait(lock, stop, [&] { return state->done; })) {
        return true;
    }
    if (!state->started) {
        state->cancelled = true;
        return false;
    }
    state->changed.wait(lock, [&] { return state->done; });
    return false;
}

std::string ManualAssistant::stamp() const
{
    return std::to_string(m_deps.runtime.clock().nowMillis());
}

std::string ManualAssistant::pictureText(std::string_view html) const
{
    return m_deps.editor.htmlToText(EditorHtml::body(EditorHtml::picturesToMarkup(html)));
}

void ManualAssistant::collectPictures(std::function<void(Waiter& waiter, std::stop_token stop)> work)
{
    m_collecting = true;
    m_view.collecting(true);
    if (m_pictures.joinable()) {
        m_pictures.join(); // it has ended: only then is collecting() false
    }
    m_picturesEnded = false;
    m_pictures = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        {
            const std::unique_ptr<Waiter> waiter = m_deps.runtime.createWaiter(stop);
            work(*waiter, stop);
        }
        m_picturesEnded = true;
        post([this] {
            m_collecting = false;
            m_view.collecting(false);
        });
    });
}

void ManualAssistant::paste()
{
    if (m_collecting) {
        return;
    }
    m_deps.editor.selectAll();
    m_deps.editor.paste();
    std::string text = pictureText(m_deps.editor.html());
    collectPictures([this, text = std::move(text)](Waiter& waiter, std::stop_token stop) {
        finishPaste(text, waiter, stop);
    });
}

void ManualAssistant::finishPaste(const std::string& text, Waiter& waiter, std::stop_token stop)
{
    const std::unique_ptr<PictureService> pictures = m_deps.pictures(waiter);
    PastedPictures localiser({m_deps.paths, *pictures, m_deps.log, waiter}, stamp());
    const std::string shown = localiser.localise(text, PastedPictures::Use::Editor);
    if (stop.stop_requested()) {
        return;
    }
    const std::string content = EditorHtml::displayContent(TextUtil::removeBlankLines(shown));
    const bool shownNow = handOver(stop, [this, &content] {
        m_deps.editor.selectAll();
        m_deps.editor.deleteSelection();
        m_deps.editor.insertHtml(content);
        m_view.commission(std::string(kNoCommission));
    });
    if (shownNow) {
        m_deps.log.add("人工-粘贴数据完成！");
    }
}

std::optional<std::string> ManualAssistant::conversionProblem(const Settings& s)
{
    if (s.单选框_微信短连接_自定义 && s.单选框_人工微信) {
        const std::string& domains = s.编辑框_自定义域名;
        if (TextUtil::splitChars(domains).size() < 5 || !contains(domains, ".")) {
            return "由于微信开启了自定义短网址，请设置自定义域名！";
        }
    }
    if (s.编辑框_联盟账号.empty() || s.编辑框_联盟密码.empty()) {
        return "请登录联盟！";
    }
    if (s.编辑框_ccess_token.empty()) {
        return "请进行API授权【联盟-API授权登录】";
    }
    if (s.单选框_人工QQ && positionMissing(s.组合框_pidQQ群)) {
        return "请设置QQ群PID！";
    }
    if (s.单选框_人工微信 && positionMissing(s.组合框_pid微信群)) {
        return "请设置微信PID！";
    }
    return std::nullopt;
}

void ManualAssistant::convert(bool randomEmoji)
{
    if (m_converting) {
        return;
    }
    if (const std::optional<std::string> problem = conversionProblem(*m_deps.settings.snapshot())) {
        m_deps.dialog.ask(*problem);
        return;
    }
    m_deps.log.add("人工-正在转换商品链接，请稍后···");
    m_converting = true;
    m_view.converting(true);
    if (m_conversion.joinable()) {
        m_conversion.join();
    }
    m_conversionEnded = false;
    m_conversion = std::jthread([this, randomEmoji](std::stop_token stop) {
        runConversion(stop, randomEmoji);
        m_conversionEnded = true;
        post([this] {
            m_converting = false;
            m_view.converting(false);
        });
    });
}

void ManualAssistant::runConversion(std::stop_token stop, bool randomEmoji)
{
    m_deps.log.add("正在转换商品链接，请稍后···");
    std::string html;
    if (!handOver(stop, [this, &html] { html = m_deps.editor.html(); })) {
        return;
    }
    std::string pictures;
    const std::string deal = EditorHtml::decodeTextEntities(
        EditorHtml::removeTags(EditorHtml::breaksToLines(EditorHtml::readContent(html)), pictures));
    const auto settings = m_deps.settings.snapshot();
    const std::unique_ptr<Waiter> waiter = m_deps.runtime.createWaiter(stop);
    const ManualConverter::Result result =
        m_deps.converter.convert(deal, pictures, settings->选择框_工具二维码主图, *waiter);
    if (stop.stop_requested()) {
        return;
    }
    const ManualConversion& done = result.conversion;
    if (done.status != PoolEntryPreparer::kConverted) {
        m_deps.log.add("人工转换-商品转换失败，请尝试重新进行转换！");
        post([this] { m_view.commission(std::string(kNoCommission)); });
        return;
    }
    std::string shownPictures = done.pictures;
    if (settings->选择框_工具二维码主图 && !result.poster.empty()) {
        shownPictures = ImageMarkup::markup(result.poster) + "\r\n";
    }
    std::string text = settings->单选框_人工微信 ? done.weChatMessage : done.qqMessage;
    if (settings->选择框_工具不使用淘口令) {
        text = MessageComposer::stripTokenLines(text);
    }
    text = TextUtil::removeBlankLines(TextUtil::removeBlankLines(text));
    if (randomEmoji && settings->单选框_人工微信) {
        text = m_deps.composer.addLineEmoji(text, EmojiLists::kWeChat, true);
    }
    text = shownPictures + text;
    if (!settings->编辑框_底部文字.empty()) {
        text += "\r\n" + m_deps.composer.bottomText(settings->编辑框_底部文字);
    }
    const std::string content = EditorHtml::displayContent(text);
    const std::string commission = "佣金比例：" + done.product.commissionRate;
    const bool shown = handOver(stop, [this, &content, &commission] {
        m_deps.editor.selectAll();
        m_deps.editor.deleteSelection();
        m_deps.editor.insertHtml(content);
        m_view.commission(commission);
    });
    if (shown) {
        m_deps.log.add("人工转换-商品转换完成，可以进行复制了！");
    }
}

void ManualAssistant::clear()
{
    m_deps.editor.selectAll();
    m_deps.editor.deleteSelection();
    m_view.commission(std::string(kNoCommission));
}

void ManualAssistant::copyForQq()
{
    m_deps.editor.selectAll();
    const bool copied = m_deps.editor.copy();
    m_deps.log.add(copied ? "人工-复制QQ图文完成！" : "人工-复制QQ图文失败，没有内容或剪贴板无法写入！");
}

std::string ManualAssistant::weChatText(std::string_view html)
{
    const std::string text = EditorHtml::breaksToLines(EditorHtml::readContent(html));
    RegexMatcher markup;
    const std::string plain = markup.search(kMarkupPattern, text) ? markup.replace("") : text;
    return TextUtil::removeBlankLines(MessageComposer::dropBlankLines(plain));
}

void ManualAssistant::copyWeChatText()
{
    const std::string text = weChatText(m_deps.editor.html());
    const auto settings = m_deps.settings.snapshot();
    const bool copied = settings->选择框_人工微信表情淘口令 && !settings->选择框_工具不使用淘口令
                            ? m_deps.composer.emojiToken(text)
                            : m_deps.composer.copyPlainText(text);
    m_deps.log.add(copied ? "人工-复制微信文案完成！" : "人工-复制微信文案失败，剪贴板无法写入！");
}

void ManualAssistant::copyWeChatPicture()
{
    const std::string text = EditorHtml::breaksToLines(EditorHtml::readContent(m_deps.editor.html()));
    const std::string path = TextUtil::between(text, "file://", "\"", true);
    if (path.empty()) {
        m_deps.log.add("人工-复制微信图片失败，没有可复制的图片！");
        return;
    }
    const bool copied = m_deps.copyPicture(path);
    m_deps.log.add(copied ? "人工-复制微信图片完成！" : "人工-复制微信图片失败，图片无法放到剪贴板！");
}

void ManualAssistant::queue(bool first)
{
    if (m_collecting) {
        return;
    }
    std::string text = pictureText(EditorHtml::readContent(m_deps.editor.html()));
    collectPictures([this, first, text = std::move(text)](Waiter& waiter, std::stop_token stop) {
        if (!stop.stop_requested()) {
            finishQueue(text, first, waiter);
        }
    });
}

void ManualAssistant::finishQueue(const std::string& text, bool first, Waiter& waiter)
{
    const std::unique_ptr<PictureService> pictures = m_deps.pictures(waiter);
    PastedPictures localiser({m_deps.paths, *pictures, m_deps.log, waiter}, stamp());
    const std::string local = localiser.localise(text, PastedPictures::Use::Pool);
    if (waiter.stopRequested()) {
        return;
    }
    std::string column;
    for (const std::string& path : ImageMarkup::paths(local)) {
        column += path + "\r\n";
    }
    column = TextUtil::removeBlankLines(column);
    const std::string deal = withoutEdgeBlankLines(TextUtil::removeBlankLines(ImageMarkup::strip(local)));
    if (TextUtil::findIgnoreCase(deal, "http") == std::string::npos) {
        m_deps.log.add("人工-数据添加到发送池失败，因为没有商品链接！");
        return;
    }
    const std::string where = first ? "【顶置】" : "【普通】";
    if (first) {
        m_deps.pool.insertPriority(column, deal, std::string(kSource), std::string(PoolEntry::kLinked));
    } else {
        m_deps.pool.append(column, deal, std::string(kSource), std::string(PoolEntry::kLinked));
    }
    m_deps.log.add(blank(column)
                       ? "人工-数据添加到发送池" + where + "完成,但是没有主图，发送时不进行图片发送！"
                       : "人工-数据添加到发送池" + where + "完成！");
}
