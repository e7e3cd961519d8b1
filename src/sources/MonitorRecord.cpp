/*
 * Cuts each field out of the forwarded text by its own marker, so the fields do not depend on each
 * other.
 */
#include "sources/MonitorRecord.h"

#include "text/TextUtil.h"

MonitorRecord MonitorRecord::parse(std::string_view text)
{
    MonitorRecord record;
    record.time = TextUtil::between(text, "发送时间[", "]");
    record.group = TextUtil::between(text, "来源群号[", "]");
    record.sender = TextUtil::between(text, "来源QQ号[", "]");
    record.content = TextUtil::afterLast(text, "消息内容=");
    return record;
}
