#pragma once

#include "platform/Clipboard.h"
#include "platform/HtmlEditor.h"

#include <mutex>
#include <string>

// An editor held as one HTML text, for tests. The selection is all or nothing: select all
// selects the whole content; without a selection, inserts go to the end. Pasting reads the
// clipboard as a real editor does (its HTML's body, else its picture, else its text), copying
// writes what a browser's copy offers. Its HTML-to-text follows a browser's rules closely enough
// for deal texts: blocks and <br> end lines, runs of white space collapse, entities are decoded,
// scripts, styles and comments give nothing.
//
// The simulated UI thread runs a worker's hand-overs on the worker, so the editor locks.
class SimHtmlEditor : public HtmlEditor {
public:
    explicit SimHtmlEditor(Clipboard& clipboard);

    void selectAll() override;
    void deleteSelection() override;
    void paste() override;
    bool copy() override;
    void insertHtml(const std::string& fragment) override;
    std::string html() const override;
    std::string htmlToText(const std::string& fragment) const override;

    // Inspection: the content as inserted, and the plain text it shows.
    std::string content() const;
    std::string shownText() const;

    static std::string renderText(const std::string& fragment);

private:
    void insertLocked(const std::string& fragment);

    Clipboard& m_clipboard;
    mutable std::mutex m_mutex;
    std::string m_content;
    bool m_allSelected = false;
};
