#include "platform/sim/SimHtmlEditor.h"
#include "text/TextUtil.h"
#include "tools/DecimalPrice.h"
#include "tools/EditorHtml.h"
#include "tools/ManualAssistant.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// Every "<" of the text starts one of the tags the display form writes.
void checkDisplay(std::string_view html)
{
    check(html.starts_with("<DIV>") && html.ends_with("</DIV>"));
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const std::string_view rest = html.substr(at);
        check(rest.starts_with("<DIV>") || rest.starts_with("</DIV>") || rest.starts_with("<br>") ||
              rest.starts_with("<IMG src=\""));
    }
}

} // namespace

// Input: HTML as a clipboard or the editor gives it (made valid UTF-8, as every text inside the
// program is). It goes through every step the assistant takes on the editor's content.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string html =
        TextUtil::sanitizeUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::string marked = EditorHtml::picturesToMarkup(EditorHtml::readContent(html));
    const std::string text = SimHtmlEditor::renderText(EditorHtml::body(marked));
    checkDisplay(EditorHtml::displayContent(text));

    std::string pictures;
    const std::string working = EditorHtml::removeTags(EditorHtml::breaksToLines(html), pictures);
    const std::size_t open = working.find('<');
    check(open == std::string::npos || working.find('>', open) == std::string::npos);
    EditorHtml::decodeTextEntities(working);
    check(ManualAssistant::weChatText(html).find("\r\n\r\n") == std::string::npos);

    const std::size_t half = html.size() / 2;
    const std::string price = DecimalPrice::difference(html.substr(0, half), html.substr(half));
    check(!price.empty() && price.find_first_not_of("-0123456789.") == std::string::npos);
    check(DecimalPrice::difference(html, html) == "0");
    return 0;
}
