#include "helpers/login/LoginText.h"

#include "text/TextUtil.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace LoginText {

namespace {

std::string withoutCarriageReturn(std::string line)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// "\u5e97" becomes the character; surrogates and broken escapes stay as they are.
std::string unescapeUnicode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 5 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
            char32_t code = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int v = hexValue(text[i + k]);
                ok = ok && v >= 0;
                code = code * 16 + static_cast<char32_t>(v < 0 ? 0 : v);
            }
            if (ok && (code < 0xD800 || code > 0xDFFF)) {
                appendUtf8(out, code);
                i += 5;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string decodeEntities(std::string text)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kEntities = {{
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&amp;", "&"},
    }};
    for (const auto& [entity, character] : kEntities) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, entity.size(), character);
        }
    }
    return text;
}

std::string trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1));
}

} // namespace

Credentials readCredentials(std::istream& in)
{
    Credentials c;
    std::string* fields[] = {&c.account, &c.password, &c.captchaAccount, &c.captchaPassword};
    for (std::string* field : fields) {
        std::string line;
        if (!std::getline(in, line)) {
            break;
        }
        *field = withoutCarriageReturn(std::move(line));
    }
    return c;
}

std::string fillScript(const FormFields& fields, const Credentials& credentials)
{
    QJsonObject values;
    values["accountField"] = qs(fields.account);
    values["passwordField"] = qs(fields.password);
    values["submit"] = qs(fields.submit);
    values["captchaAccountField"] = qs(fields.captchaAccount);
    values["captchaPasswordField"] = qs(fields.captchaPassword);
    values["account"] = qs(credentials.account);
    values["password"] = qs(credentials.password);
    values["captchaAccount"] = qs(credentials.captchaAccount);
    values["captchaPassword"] = qs(credentials.captchaPassword);
    const QByteArray json = QJsonDocument(values).toJson(QJsonDocument::Compact);
    // The value goes in through the prototype's setter and is announced by input and change
    // events, so that pages whose scripts keep their own copy of a field's value see it too.
    return R"((function (v) {
  function find(selector) {
    if (!selector) return null;
    try { return document.querySelector(selector); } catch (e) { return null; }
  }
  function put(field, value) {
    var own = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value');
    if (own && own.set) own.set.call(field, value); else field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
  }
  if (window.formSent) return true;
  var account = find(v.accountField), password = find(v.passwordField), submit = find(v.submit);
  if (!account || !password || !submit) return false;
  window.formSent = true;
  put(account, v.account);
  put(password, v.password);
  var captchaAccount = find(v.captchaAccountField), captchaPassword = find(v.captchaPasswordField);
  if (captchaAccount) put(captchaAccount, v.captchaAccount);
  if (captchaPassword) put(captchaPassword, v.captchaPassword);
  submit.click();
  return true;
})()" + json.toStdString() +
           ")";
}

std::string readableNick(std::string_view raw)
{
    return trimmed(decodeEntities(unescapeUnicode(TextUtil::percentDecode(raw))));
}

std::string payload(std::string_view nick, std::string_view cookies, const std::optional<std::string>& token)
{
    std::string out = "yhm[" + std::string(nick) + "]yhmcookies[" + std::string(cookies) + "]cookies";
    if (token) {
        out += "tb_token[" + *token + "]tb_token";
    }
    return out;
}

} // namespace LoginText
