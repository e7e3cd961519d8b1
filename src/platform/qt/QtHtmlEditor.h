#pragma once

#include "platform/Clipboard.h"
#include "platform/HtmlEditor.h"

#include <QPointer>

class QTextEdit;

// The editor on a QTextEdit of the window's page. Pasting and copying go through the program's
// Clipboard, so the editor exchanges with whatever clipboard the program runs on. The document's
// HTML is Qt's rich-text HTML, handed out with an empty head (its style sheet is not content)
// and CR LF between blocks. Pictures given by file or data URLs are shown; web pictures are not
// fetched by the view.
class QtHtmlEditor : public HtmlEditor {
public:
    QtHtmlEditor(QTextEdit& view, Clipboard& clipboard);

    void selectAll() override;
    void deleteSelection() override;
    void paste() override;
    bool copy() override;
    void insertHtml(const std::string& fragment) override;
    std::string html() const override;
    std::string htmlToText(const std::string& fragment) const override;

private:
    QPointer<QTextEdit> m_view;
    Clipboard& m_clipboard;
};
