#include "app/PreviewWindow.h"

#include "pool/SendPool.h"
#include "ui_PreviewWindow.h"
#include "web/HttpClient.h"

#include <QFile>

#include <QImage>
#include <QPixmap>

namespace fs = std::filesystem;

namespace {

std::string firstLine(const std::string& text)
{
    const std::size_t end = text.find_first_of("\r\n");
    std::string line = text.substr(0, end);
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

bool isUrl(const std::string& line)
{
    return line.find("https://") != std::string::npos || line.find("http://") != std::string::npos;
}

} // namespace

PreviewWindow::PreviewWindow(SendPool& pool, const PoolEntry& entry, const fs::path& pictureFolder,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::PreviewWindow>()), m_pool(pool), m_id(entry.id),
      m_channel(std::make_shared<UiChannel>(this))
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(374, 704);
    m_ui->编辑框_文案->setPlainText(QString::fromStdString(entry.text).replace("\r\n", "\n"));
    showPicture(entry.images, pictureFolder);
    connect(m_ui->按钮_保存文案, &QPushButton::clicked, this, &PreviewWindow::save);
}

PreviewWindow::~PreviewWindow()
{
    m_channel->detach();
}

void PreviewWindow::showPicture(const std::string& images, const fs::path& pictureFolder)
{
    const std::string line = firstLine(images);
    if (isUrl(line)) {
        m_download = std::jthread([this, line, channel = m_channel](std::stop_token stop) {
            const std::string bytes = HttpClient::sendObject(line, 0, stop).bytes;
            channel->post([this, bytes] { setPicture(QByteArray::fromStdString(bytes)); });
        });
        return;
    }
    if (const auto picture = localPicture(images, pictureFolder)) {
        QFile file(QString::fromStdString(picture->string()));
        if (file.open(QIODevice::ReadOnly)) {
            setPicture(file.readAll());
        }
    }
}

// A picture that cannot be read leaves the box empty.
void PreviewWindow::setPicture(const QByteArray& bytes)
{
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull()) {
        m_ui->图片框_主图->setPixmap(QPixmap::fromImage(
            image.scaled(m_ui->图片框_主图->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

std::optional<fs::path> PreviewWindow::localPicture(const std::string& images, const fs::path& folder)
{
    const std::string line = firstLine(images);
    if (line.empty() || isUrl(line)) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path file = fs::weakly_canonical(fs::path(line), error);
    const fs::path base = fs::weakly_canonical(folder, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path relative = file.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return file;
}

void PreviewWindow::save()
{
    m_pool.setText(m_id, m_ui->编辑框_文案->toPlainText().replace("\n", "\r\n").toStdString());
    close();
}
