#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reassembles what one bridge connection sends into the protocol's messages. The bytes carry
// no framing, so a message may arrive in pieces and several may arrive in one read; this cuts
// them apart where a message visibly begins:
//   greeting    "已经成功连接到服务器！", complete as it stands;
//   group list  "群列表diao", the lines, and (from our bridge) "群列表diao" again to close it;
//   record      "发送时间[" and the rest of the record.
// A group list without its closing tag, and every record, ends where the next message begins or
// when the sender goes quiet (flush()). Markers are looked for only on GBK character boundaries,
// so the second byte of one character and the first of the next never fake one.
//
// Memory stays bounded: bytes before any marker are dropped at once (reported once per run), an
// open message longer than kMaxMessageBytes is dropped, and so is a message that is not valid
// GBK. Messages come out as UTF-8.
class CoolqStream {
public:
    static constexpr std::size_t kMaxMessageBytes = 256 * 1024;

    enum class Kind { Greeting, GroupList, Record };
    struct Message {
        Kind kind;
        std::string text;
    };
    enum class Problem {
        Garbage,     // bytes outside any message
        TooLong,     // a message over kMaxMessageBytes
        BadEncoding, // a message that is not GBK
    };
    struct Output {
        std::vector<Message> messages;
        std::vector<Problem> problems;
    };

    void feed(std::string_view bytes, Output& out);
    // The sender went quiet or left: the open message is complete as it is.
    void flush(Output& out);
    // Whether bytes wait for their rest (a message or a marker begun).
    bool pending() const { return !m_buffer.empty(); }
    std::size_t buffered() const { return m_buffer.size(); }

private:
    enum class Open { None, GroupList, Record };

    // Marks where the buffer begins, or drops what cannot begin a message; false to wait for bytes.
    bool startMessage(Output& out);
    // Looks for the end of the open message; false to wait for bytes.
    bool finishMessage(Output& out);
    void emit(std::size_t length, Output& out);
    void dropGarbage(std::size_t length, Output& out);
    // The bytes not taken yet; handled bytes leave the buffer once per feed, not one message at a time.
    std::string_view rest() const { return std::string_view(m_buffer).substr(m_head); }
    void compact();

    std::string m_buffer;
    std::size_t m_head = 0;
    Open m_open = Open::None;
    std::size_t m_scanned = 0; // from m_head: a character boundary up to which the open message has no end
    bool m_invalid = false;    // the open message holds bytes that are not GBK
    bool m_discarding = false; // inside a run of dropped bytes, already reported
};
