#pragma once

#include <string>
#include <string_view>

// The manual assistant's work on the editor's HTML: reading its content as a working text,
// turning its pictures into image markup, and the form in which a text goes back into the editor.
namespace EditorHtml {

bool isFileUrl(std::string_view url);
bool isWebAddress(std::string_view url);

// The editor's HTML as the assistant reads it: every file URL percent-decoded in place, every
// "&amp;" made "&" and every remaining "amp;" removed.
std::string readContent(std::string_view html);

// Each <img …> becomes "<img>{img" + its src, percent-decoded, + "img}<img>": its image markup
// between two empty pictures, so that the markup survives as text when the HTML is made text.
std::string picturesToMarkup(std::string_view html);

// The content of the body, from after "<body…>" to "</body>" (any case); all of html when it has
// no body.
std::string body(std::string_view html);

// Every <br>, <br/> and <br /> (any case) made CR LF.
std::string breaksToLines(std::string_view html);

// Removes every tag ("<" to the next ">") at all its occurrences. Each tag that holds "img" (any
// case) and a file URL adds the image markup of that file, followed by CR LF, to pictures.
std::string removeTags(std::string_view html, std::string& pictures);

// The text entities an HTML writer puts for text ("&lt;", "&gt;", "&quot;", "&#39;", "&nbsp;")
// made characters again.
std::string decodeTextEntities(std::string_view text);

// A working text in the form the editor shows it: its text HTML-escaped, each image markup a
// picture 150 pixels high (height="150", which every HTML view reads), each CR LF a line break, all in one
// <DIV>.
std::string displayContent(std::string_view text);

} // namespace EditorHtml
