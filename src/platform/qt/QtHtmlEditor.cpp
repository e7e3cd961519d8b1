#include "platform/qt/QtHtmlEditor.h"

#include <QFile>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

// No picture the editor shows is larger; the assistant refuses larger ones too.
constexpr qint64 kMaxPictureBytes = qint64{20} << 20;

// A picture file's bytes, looked at before they are read: only a regular file of a picture's
// size. A pasted page may name anything (a FIFO, a device, a huge file), and the view reads on
// the UI thread. Opened without blocking, then checked on what was opened.
QByteArray checkedPictureFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return {};
    }
    QByteArray bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size <= kMaxPictureBytes) {
        bytes.resize(static_cast<qsizetype>(info.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

// Stands for a picture that is not read: anything null would make the view's picture handler
// open the file by its name itself.
QPixmap notShown()
{
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    return blank;
}

// The editor's document: pictures come from data URLs and from local files (named by a file URL
// or an absolute path, as the view's picture handler asks for them) that pass the check above;
// nothing else is read for it (no names relative to the working folder, no web, no resources
// of the program).
class CheckedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource) {
            return {};
        }
        if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
            const QVariant decoded = QTextDocument::loadResource(type, name);
            return decoded.isNull() ? QVariant(notShown()) : decoded;
        }
        QString path;
        if (name.isLocalFile()) {
            path = name.toLocalFile();
        } else if (name.scheme().isEmpty() && name.path().startsWith(QLatin1Char('/'))) {
            path = name.path();
        }
        QPixmap picture;
        const QByteArray bytes = path.isEmpty() ? QByteArray() : checkedPictureFile(path);
        if (bytes.isEmpty() || !picture.loadFromData(bytes)) {
            return notShown();
        }
        return picture;
    }
};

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

QtHtmlEditor::QtHtmlEditor(QTextEdit& view, Clipboard& clipboard) : m_view(&view), m_clipboard(clipboard)
{
    view.setDocument(new CheckedDocument(&view));
}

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
    CheckedDocument document;
    document.setHtml(fromUtf8(fragment));
    QString text = document.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return withCrLf(text);
}
