#include "web/HttpError.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<HttpError, std::string_view>, 14> kTexts{{
    {HttpError::NoHttpService, "700 当前系统不支持WinHttp服务!"},
    {HttpError::BadUrl, "701 解析URL地址失败!"},
    {HttpError::SessionFailed, "702 创建WinHttp会话失败!"},
    {HttpError::ConnectionFailed, "703 创建WinHttp连接失败!"},
    {HttpError::RequestFailed, "704 创建WinHttp请求失败!"},
    {HttpError::TimeoutsFailed, "705 设置超时时间失败!"},
    {HttpError::CookiesOffFailed, "708 禁止自动设置Cookies失败!"},
    {HttpError::RedirectsOffFailed, "709 重定向设置失败!"},
    {HttpError::HeadersFailed, "710 设置协议头失败!"},
    {HttpError::SendFailed, "711 发送请求失败!"},
    {HttpError::NoAnswer, "712 服务器未响应!"},
    {HttpError::ReadFailed, "713 读取数据失败!"},
    {HttpError::Cancelled, "714 请求已取消!"},
    {HttpError::None, ""},
}};

} // namespace

std::string_view httpErrorText(HttpError error)
{
    for (const auto& [code, text] : kTexts) {
        if (code == error) {
            return text;
        }
    }
    return {};
}

std::string httpFailureLine(std::string_view service, HttpError error)
{
    if (error == HttpError::None || error == HttpError::Cancelled) {
        return {};
    }
    return std::string(service) + "请求失败：" + std::string(httpErrorText(error));
}
