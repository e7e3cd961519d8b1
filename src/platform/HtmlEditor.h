#pragma once

#include <string>

// An editable rich-text view the user types, pastes and deletes in, and the operations the
// program performs on its content. Texts are UTF-8 HTML. Pictures are <img> elements whose src
// is a file URL ("file:///home/…/a.png"), a web address, or, for a picture pasted alone, a data
// URL ("data:image/png;base64,…").
//
// Every call belongs on the user-interface thread; a worker hands its calls over to it.
class HtmlEditor {
public:
    virtual ~HtmlEditor() = default;

    virtual void selectAll() = 0;
    // Deletes the selection; nothing when nothing is selected.
    virtual void deleteSelection() = 0;
    // Pastes the clipboard at the selection: its HTML when it holds some, else its picture as an
    // <img> with a data URL, else its plain text.
    virtual void paste() = 0;
    // Copies the selection to the clipboard the way a browser copies rich text: HTML with its
    // pictures, the plain text, and the first picture as an image. False when the clipboard could
    // not be written or nothing is selected.
    virtual bool copy() = 0;
    // Replaces the selection by an HTML fragment (inserts it at the cursor when nothing is
    // selected).
    virtual void insertHtml(const std::string& fragment) = 0;
    // The document as HTML: "<html><head></head><body…>" + content + "</body></html>". Line breaks
    // inside a block are "<br />" or "<br>", blocks are separated by CR LF.
    virtual std::string html() const = 0;
    // An HTML fragment rendered as plain text, as a browser gives the text of a page: every block
    // and line break ends a line (CR LF), entities are decoded, pictures give nothing.
    virtual std::string htmlToText(const std::string& fragment) const = 0;
};
