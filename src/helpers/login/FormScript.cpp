#include "helpers/login/FormScript.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace FormScript {

namespace {

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string fill(const FormFields& fields, const LoginText::Credentials& credentials)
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

} // namespace FormScript
