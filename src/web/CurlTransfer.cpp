/*
 * Carries out one HTTP request with libcurl and turns its outcome into a TransferResult. run()
 * checks the library and the URL, configure() sets the options, and perform() drives the transfer
 * in a loop that a stop request or an idle limit can end. Inside that loop libcurl calls the
 * static callbacks, which reach the object through their self pointer and fill m_result, the
 * connection flag and the time of last activity. run() moves the result out and nothing resets the
 * other state, so an object serves for one run.
 */
#include "web/CurlTransfer.h"

#include "web/HeaderBlock.h"
#include "web/ResponseHeaders.h"

#include "text/TextUtil.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// A server that sends headers for ever is cut off here.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
// One redirect more makes libcurl fail the transfer. The last redirect does not count as an
// answer, so failureOf reports NoAnswer.
constexpr long kMaxRedirects = 10;
// Caps one wait in the poll, so the idle check is made at least about once a second; a stop wakes
// the poll sooner.
constexpr long kLongestPollMs = 1000;
// Applied to the first URL and to redirects alike, so a server cannot redirect the transfer to
// another scheme such as file.
constexpr const char* kProtocols = "http,https";

struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Strings handed out by curl_url_get must be released with curl_free, not with delete or free.
struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};
using Text = std::unique_ptr<char, TextFree>;

// libcurl can be built without HTTP, so a successful global set-up alone does not show that it can
// be used here. The protocol list ends with a null pointer.
bool speaksHttp()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    for (const char* const* p = info->protocols; p != nullptr && *p != nullptr; ++p) {
        if (std::string_view(*p) == "http") {
            return true;
        }
    }
    return false;
}

// libcurl's global set-up must run once, before any thread uses it.
bool curlReady()
{
    static std::once_flag once;
    static bool ready = false;
    // Concurrent callers wait until the first has finished and then read the same result. A failed
    // set-up is not retried: later calls return false as well.
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK && speaksHttp(); });
    return ready;
}

// Percent-encodes control characters, spaces and bytes from 0x7F up, and leaves the rest alone. A
// percent sign passes unchanged, so parts already encoded are not encoded twice. A space becomes
// %20, and the UTF-8 bytes E4 B8 AD become %E4%B8%AD.
std::string escapeUrl(std::string_view url)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : url) {
        // char may be signed; without the cast a byte such as 0xE4 would be negative and give a
        // wrong table index.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// Yields null if the URL lacks the part or libcurl fails, since text then stays null; callers must
// test it.
Text urlPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    curl_url_get(url, part, &text, 0);
    return Text(text);
}

// Failures before the answer's header, by what they stand for; the rest mean no answer.
constexpr std::array<std::pair<CURLcode, HttpError>, 16> kEarlyFailures{{
    {CURLE_COULDNT_RESOLVE_HOST, HttpError::ConnectionFailed},
    {CURLE_OUT_OF_MEMORY, HttpError::RequestFailed},
    {CURLE_SEND_ERROR, HttpError::SendFailed},
    {CURLE_SSL_CONNECT_ERROR, HttpError::SendFailed},
    {CURLE_PEER_FAILED_VERIFICATION, HttpError::SendFailed},
    {CURLE_SSL_CERTPROBLEM, HttpError::SendFailed},
    {CURLE_SSL_CIPHER, HttpError::SendFailed},
    {CURLE_SSL_CACERT_BADFILE, HttpError::SendFailed},
    {CURLE_SSL_ISSUER_ERROR, HttpError::SendFailed},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, HttpError::SendFailed},
    {CURLE_SSL_INVALIDCERTSTATUS, HttpError::SendFailed},
    {CURLE_SSL_CRL_BADFILE, HttpError::SendFailed},
    {CURLE_SSL_ENGINE_NOTFOUND, HttpError::SendFailed},
    {CURLE_SSL_ENGINE_SETFAILED, HttpError::SendFailed},
    {CURLE_SSL_ENGINE_INITFAILED, HttpError::SendFailed},
    {CURLE_USE_SSL_FAILED, HttpError::SendFailed},
}};

// Compares the name without regard to case and requires a separator after it, so "Expectation:"
// does not pass for "Expect". The semicolon is libcurl's notation for a header sent without a
// value. The size test comes first so that line[name.size()] exists.
bool startsWithName(std::string_view line, std::string_view name)
{
    return line.size() > name.size() && TextUtil::findIgnoreCase(line.substr(0, name.size()), name) == 0 &&
           (line[name.size()] == ':' || line[name.size()] == ';');
}

// The stack's header list for a block text; null when a line is not a header line.
std::unique_ptr<curl_slist, ListFree> headerList(std::string_view text)
{
    auto lines = HeaderBlock::lines(text);
    if (!lines) {
        return nullptr;
    }
    // Without this the stack holds back bodies of more than a megabyte for a "100 Continue".
    if (std::none_of(lines->begin(), lines->end(),
                     [](const auto& l) { return startsWithName(l, "Expect"); })) {
        // A name with nothing after the colon tells libcurl to leave out the header it would add
        // itself. It also means that even an empty block yields a list, so null stands for failure
        // alone.
        lines->emplace_back("Expect:");
    }
    std::unique_ptr<curl_slist, ListFree> list;
    for (const auto& line : *lines) {
        // On failure the old list stays intact and is freed by its owner. On success the returned
        // head is normally the same pointer, so the owner lets go of it before taking it back; a
        // plain reset would free the list just extended.
        curl_slist* head = curl_slist_append(list.get(), line.c_str());
        if (head == nullptr) {
            return nullptr;
        }
        (void)list.release();
        list.reset(head);
    }
    return list;
}

bool isFollowedStatus(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

} // namespace

CurlTransfer::CurlTransfer(TransferSpec spec) : m_spec(std::move(spec)) {}

// Returns libcurl's own form of the URL, or nullopt if it does not parse, has no host or is
// neither http nor https. With no flags set, libcurl does not guess a missing scheme, so such a
// URL is refused.
std::optional<std::string> CurlTransfer::normaliseUrl(std::string_view url)
{
    if (!curlReady()) {
        return std::nullopt;
    }
    const std::unique_ptr<CURLU, UrlFree> handle(curl_url());
    const std::string escaped = escapeUrl(url);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const Text scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    const Text host = urlPart(handle.get(), CURLUPART_HOST);
    const Text whole = urlPart(handle.get(), CURLUPART_URL);
    if (!scheme || !host || !whole || *host == '\0') {
        return std::nullopt;
    }
    const std::string_view name = scheme.get();
    if (name != "http" && name != "https") {
        return std::nullopt;
    }
    return std::string(whole.get());
}

TransferResult CurlTransfer::run()
{
    // Every return of run() goes through here, so an early failure also delivers a complete
    // result. m_result is left moved-from.
    const auto finish = [this](HttpError error) {
        m_result.error = error;
        return std::move(m_result);
    };
    if (!curlReady()) {
        return finish(HttpError::NoHttpService);
    }
    const auto url = normaliseUrl(m_spec.url);
    if (!url) {
        return finish(HttpError::BadUrl);
    }
    // A request stopped beforehand ends here, before a handle is created or the network is
    // touched.
    if (m_spec.stop.stop_requested()) {
        return finish(HttpError::Cancelled);
    }
    const std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) {
        return finish(HttpError::SessionFailed);
    }
    // libcurl keeps the pointer rather than a copy, so the list has to live until perform() has
    // returned. A null list is not reported here but by configure().
    const auto headers = headerList(m_spec.headers);
    HttpError error = configure(easy.get(), *url, headers.get());
    if (error == HttpError::None) {
        error = perform(easy.get());
    }
    // Read after failures too, so the result tells how far redirects led. The text belongs to the
    // easy handle and is copied before that goes.
    char* finalUrl = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl != nullptr) {
        m_result.finalUrl = finalUrl;
    }
    return finish(error);
}

bool CurlTransfer::setRequest(CURL* easy, const std::string& url)
{
    // The chain stops at the first option refused, and ok then keeps the later ones from being
    // set. NOSIGNAL keeps libcurl from using signals, which matters in a program with several
    // threads. NOPROGRESS must be 0, or onProgress would not be called.
    bool ok =
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlTransfer::onConnected) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this) == CURLE_OK;
    const std::string& verb = m_spec.verb;
    if (verb == "HEAD") {
        // NOBODY makes libcurl send HEAD and expect no response body; a body in m_spec is not
        // sent.
        ok = ok && curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else if (!m_spec.body.empty() || verb == "POST" || verb == "PUT") {
        // POSTFIELDS is not copied, so m_spec.body must stay unchanged during the transfer. The
        // explicit size lets the body contain zero bytes and makes an empty POST or PUT send a
        // length of 0.
        ok = ok &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(m_spec.body.size())) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_spec.body.data()) == CURLE_OK;
    }
    // Setting POSTFIELDS turns the request into a POST, so PUT and other verbs must be named
    // explicitly. A GET needs this only when it carries a body.
    if (verb != "GET" && verb != "HEAD" && verb != "POST") {
        ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str()) == CURLE_OK;
    } else if (verb == "GET" && !m_spec.body.empty()) {
        ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET") == CURLE_OK;
    }
    return ok;
}

// Each group of options has its own error, and the first group that fails decides which one is
// returned.
HttpError CurlTransfer::configure(CURL* easy, const std::string& url, curl_slist* headers)
{
    if (!setRequest(easy, url)) {
        return HttpError::RequestFailed;
    }
    // Limits only the connecting phase; waiting for the answer and its body is limited by
    // idleTooLong().
    if (curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, m_spec.connectTimeoutMs) != CURLE_OK) {
        return HttpError::TimeoutsFailed;
    }
    // An empty cookie file switches the stack's cookie memory on without reading anything.
    if (m_spec.cookieEngine && curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") != CURLE_OK) {
        return HttpError::CookiesOffFailed;
    }
    if (curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_spec.followRedirects ? 1L : 0L) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) != CURLE_OK) {
        return HttpError::RedirectsOffFailed;
    }
    if (headers == nullptr || curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) != CURLE_OK) {
        return HttpError::HeadersFailed;
    }
    return HttpError::None;
}

HttpError CurlTransfer::perform(CURL* easy)
{
    // multi is declared before wake, so on return the stop callback is unregistered, and one
    // already running is waited for, before the handle it uses is cleaned up.
    const std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        return HttpError::SessionFailed;
    }
    // A stop wakes the poll below at once instead of at its next time-out.
    const std::stop_callback wake(m_spec.stop, [m = multi.get()] { curl_multi_wakeup(m); });
    m_lastActivity = Clock::now();
    int running = 1;
    CURLMcode status = CURLM_OK;
    while (status == CURLM_OK) {
        status = curl_multi_perform(multi.get(), &running);
        // The finish is looked at before the idle limit, so a transfer that has just completed is
        // not marked as timed out.
        if (status != CURLM_OK || running == 0 || m_spec.stop.stop_requested()) {
            break;
        }
        if (idleTooLong()) {
            m_timedOut = true;
            break;
        }
        status = curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(pollMs()), nullptr);
    }
    // Stays empty when the loop was left before libcurl finished the transfer; the reasons below
    // are then tried in turn.
    std::optional<CURLcode> done;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            done = message->data.result;
        }
    }
    // The easy handle must leave the multi handle before either is cleaned up.
    curl_multi_remove_handle(multi.get(), easy);

    // A completed transfer outranks a stop that came at the same moment, so its outcome is kept
    // instead of Cancelled.
    if (done) {
        return failureOf(*done);
    }
    if (m_spec.stop.stop_requested()) {
        return HttpError::Cancelled;
    }
    if (m_timedOut) {
        // The same time-out has two meanings: after the final header the body broke off, before it
        // no answer came.
        return m_result.answered ? HttpError::ReadFailed : HttpError::NoAnswer;
    }
    // Reached when the multi interface itself failed, with no result, stop or time-out to explain
    // the end.
    return HttpError::RequestFailed;
}

HttpError CurlTransfer::failureOf(CURLcode code) const
{
    if (code == CURLE_OK) {
        return HttpError::None;
    }
    // Once the final header is in, any failure counts as a failed read, even one listed in the
    // table. m_capped is tested as well because the body of a redirect can hit the limit while
    // answered is still false.
    if (m_capped || m_result.answered) {
        return HttpError::ReadFailed;
    }
    for (const auto& [curlCode, error] : kEarlyFailures) {
        if (curlCode == code) {
            return error;
        }
    }
    return HttpError::NoAnswer;
}

// Before the first connection only the connect time-out applies. m_connected stays true
// afterwards, so connecting to a redirect's target counts against the idle limit. A limit of zero
// or below switches the check off.
bool CurlTransfer::idleTooLong() const
{
    return m_connected && m_spec.idleTimeoutMs > 0 &&
           Clock::now() - m_lastActivity > std::chrono::milliseconds(m_spec.idleTimeoutMs);
}

long CurlTransfer::pollMs() const
{
    if (!m_connected || m_spec.idleTimeoutMs <= 0) {
        return kLongestPollMs;
    }
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastActivity);
    // The extra millisecond takes the wait past the limit, because idleTooLong() requires more
    // than the limit. With a limit of 30000 and 29400 elapsed the wait is 601 ms; with 2000
    // elapsed, 28001 is cut to 1000. The lower bound of 1 avoids a zero or negative wait.
    const long left = m_spec.idleTimeoutMs - static_cast<long>(idle.count()) + 1;
    return std::clamp(left, 1L, kLongestPollMs);
}

// Interim 1xx answers are not final, nor are redirects that will be followed. A redirect status
// without a Location is final, as there is nowhere to go.
bool CurlTransfer::isFinalResponse() const
{
    const int code = ResponseHeaders::statusCode(m_result.statusLine);
    if (code >= 100 && code < 200) {
        return false;
    }
    return !(m_spec.followRedirects && isFollowedStatus(code) &&
             !ResponseHeaders::value(m_result.rawHeaders, "Location").empty());
}

void CurlTransfer::headerLine(std::string_view line)
{
    m_lastActivity = Clock::now();
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim answer) replaces the one before.
        m_result.statusLine = ResponseHeaders::normaliseLine(line);
        // Starting over here leaves only the last response in the result. With a followed 302 and
        // then a 200, answered stays false at the first blank line, the 200 status line clears
        // what was stored, and the second blank line sets answered.
        m_result.rawHeaders = m_result.statusLine + "\r\n";
        m_result.bytes.clear();
        m_result.answered = false;
    } else if (line == "\r\n" || line == "\n") {
        m_result.answered = isFinalResponse();
    } else {
        m_result.rawHeaders += ResponseHeaders::normaliseLine(line);
        m_result.rawHeaders += "\r\n";
    }
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    // The size is that of the lines stored for the current response, so each new status line
    // starts the count afresh. Returning 0 for a line makes libcurl abort; before the final blank
    // line, failureOf reports that as NoAnswer.
    if (transfer->m_result.rawHeaders.size() + length > kMaxHeaderBytes) {
        return 0;
    }
    transfer->headerLine({data, length});
    return length;
}

std::size_t CurlTransfer::onBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    transfer->m_lastActivity = Clock::now();
    std::string& body = transfer->m_result.bytes;
    // min keeps the unsigned subtraction from wrapping. With a limit of 1000, 900 bytes stored and
    // 200 arriving, room is 100: that much is appended and 100 is returned.
    const std::size_t room =
        transfer->m_spec.maxBodyBytes - std::min(body.size(), transfer->m_spec.maxBodyBytes);
    if (length > room) {
        // Keep what fits; a short count makes the stack fail the read.
        body.append(data, room);
        transfer->m_capped = true;
        return room;
    }
    body.append(data, length);
    return length;
}

int CurlTransfer::onProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    // libcurl also calls this while nothing moves, so only a changed total counts as activity.
    // Testing for a difference rather than an increase also covers counters that start again.
    // Upload progress keeps a long send from looking idle.
    if (dlNow + ulNow != transfer->m_transferred) {
        transfer->m_transferred = dlNow + ulNow;
        transfer->m_lastActivity = Clock::now();
    }
    // Any value other than 0 could abort the transfer or alter libcurl's handling; stops are dealt
    // with in perform() instead.
    return 0;
}

// libcurl calls this once a connection is ready and before the request goes out. The idle clock
// therefore starts here, and the time spent on the first connection is not counted.
int CurlTransfer::onConnected(void* self, char*, char*, int, int)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->m_connected = true;
    transfer->m_lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}
