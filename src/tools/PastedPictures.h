#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class ActivityLog;
class AppPaths;
class PictureService;
class Waiter;

// Makes the pictures of a pasted deal local files: each image markup of a text is replaced by
// the markup of a file the program may use, followed by CR LF, or removed.
//
// - A web picture (http or https) is downloaded, a picture pasted alone (a data URL) decoded,
//   and each saved as cache/images/gj-<stamp>-<n>.<type>: n is the markup's place in the text,
//   type comes from the picture's first bytes.
// - A local picture below 30 pixels both ways is an emoticon or an icon and is removed. A larger
//   one is copied the same way for the editor; for the send pool it stays where it is when it lies
//   under cache/ (the only place the send engine reads pictures from), else it is copied.
// - Anything that is not a picture of a known type that decodes, is larger than kMaxPictureBytes,
//   or cannot be had is removed, and the activity log says so.
class PastedPictures {
public:
    struct Deps {
        const AppPaths& paths;
        PictureService& pictures;
        ActivityLog& log;
        Waiter& waiter;
    };
    enum class Use { Editor, Pool };

    static constexpr std::size_t kMaxPictureBytes = std::size_t{20} << 20;
    static constexpr int kMinSide = 30;
    static constexpr int kDownloadSeconds = 15;

    // stamp: the Unix time in ms of the operation, shared by its copies.
    PastedPictures(Deps deps, std::string stamp);

    std::string localise(std::string_view text, Use use);

private:
    struct Picture {
        std::string bytes;
        std::string type;
        int width = 0;
        int height = 0;
    };
    std::optional<std::string> place(const std::string& source, int n, Use use);
    std::optional<Picture> read(const std::string& source, bool& local);
    std::optional<std::string> saveCopy(const Picture& picture, int n);
    bool underCache(const std::filesystem::path& path) const;
    void forgetCopy(const std::filesystem::path& path) const;
    void skipped(std::string_view reason, const std::string& source);

    Deps m_deps;
    std::string m_stamp;
};
