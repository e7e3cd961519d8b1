#include "platform/qt/QtHtmlEditor.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <optional>

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string withCrLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toUtf8().toStdString();
}

// The body's opening tag and its content; the whole text as content when there is no body.
struct Body {
    QString openTag;
    QString content;
};
Body bodyOf(const QString& html)
{
    const qsizetype open = html.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    const qsizetype start = open < 0 ? -1 : html.indexOf(QLatin1Char('>'), open);
    if (start < 0) {
        return {QStringLiteral("<body>"), html};
    }
    qsizetype end = html.lastIndexOf(QStringLiteral("</body"), -1, Qt::CaseInsensitive);
    if (end < start) {
        end = html.size();
    }
    return {html.mid(open, start - open + 1), html.mid(start + 1, end - start - 1)};
}

// The local file of the first picture the cursor's selection holds; "" when it holds none.
QString firstPictureFile(const QTextCursor& cursor)
{
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    for (QTextBlock block = cursor.document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            if (piece.position() + piece.length() <= from || piece.position() >= to ||
                !piece.charFormat().isImageFormat()) {
                continue;
            }
            const QUrl url(piece.charFormat().toImageFormat().name());
            if (url.isLocalFile()) {
                return url.toLocalFile();
            }
        }
    }
    return {};
}

} // namespace

QtHtmlEditor::QtHtmlEditor(QTextEdit& view, Clipboard& clipboard) : m_view(&view), m_clipboard(clipboard) {}

void QtHtmlEditor::selectAll()
{
    if (m_view) {
        m_view->selectAll();
    }
}

void QtHtmlEditor::deleteSelection()
{
    if (m_view) {
        m_view->textCursor().removeSelectedText();
    }
}

void QtHtmlEditor::paste()
{
    if (!m_view) {
        return;
    }
    if (const std::optional<std::string> html = m_clipboard.html()) {
        m_view->insertHtml(bodyOf(fromUtf8(*html)).content);
    } else if (const std::optional<std::string> picture = m_clipboard.image()) {
        const QByteArray data = QByteArray::fromStdString(*picture).toBase64();
        m_view->insertHtml(
            QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QString::fromLatin1(data)));
    } else if (const std::optional<std::string> text = m_clipboard.text()) {
        m_view->insertPlainText(fromUtf8(*text));
    }
}

bool QtHtmlEditor::copy()
{
    if (!m_view) {
        return false;
    }
    const QTextCursor cursor = m_view->textCursor();
    if (!cursor.hasSelection()) {
        return false;
    }
    const QTextDocumentFragment selection = cursor.selection();
    QString text = selection.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    ClipboardContent content;
    content.html = selection.toHtml().toUtf8().toStdString();
    content.text = withCrLf(text);
    content.imagePath = firstPictureFile(cursor).toUtf8().toStdString();
    return m_clipboard.set(content);
}

void QtHtmlEditor::insertHtml(const std::string& fragment)
{
    if (m_view) {
        m_view->insertHtml(fromUtf8(fragment));
    }
}

std::string QtHtmlEditor::html() const
{
    if (!m_view) {
        return {};
    }
    const Body body = bodyOf(m_view->document()->toHtml());
    return withCrLf(QStringLiteral("<html><head></head>") + body.openTag + body.content +
                    QStringLiteral("</body></html>"));
}

std::string QtHtmlEditor::htmlToText(const std::string& fragment) const
{
    QTextDocument document;
    document.setHtml(fromUtf8(fragment));
    QString text = document.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return withCrLf(text);
}
