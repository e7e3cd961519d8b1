#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The frames of the link between the QQ-bot bridge and the monitoring server. Each frame is an
// ASCII header "<type> <number> <length>\n" and then exactly length bytes of payload, so frames
// are cut apart by counting bytes: nothing inside a payload (a GBK character cut by a read, text
// that looks like a marker) can end a frame early or run two together. Payloads of records, group
// lists and commands are GBK text; the handshake's payloads are ASCII.
//
//   server → bridge   Hello    challenge: the server's nonce
//   bridge → server   Auth     "<session> <nonce> <proof>" (CoolqLink)
//   server → bridge   Welcome  "<proof> <last record number taken from this session>"
//   bridge → server   Record   number = the record's number in its session; payload = the record
//   server → bridge   Ack      number = the record taken
//   bridge → server   Groups   the group list asked for
//   server → bridge   Command  "获取群" or "修改配置"
class CoolqStream {
public:
    static constexpr std::size_t kMaxPayloadBytes = 256 * 1024;
    static constexpr std::size_t kMaxHeaderBytes = 48;

    enum class Type : char {
        Hello = 'H',
        Auth = 'A',
        Welcome = 'W',
        Record = 'R',
        Ack = 'K',
        Groups = 'G',
        Command = 'C',
    };
    struct Frame {
        Type type;
        std::uint64_t number = 0;
        std::string payload; // bytes as sent
    };
    enum class Fault {
        None,
        BadHeader, // not a frame header: the peer does not speak the link
        TooLong,   // a payload over kMaxPayloadBytes
    };

    static std::string encode(Type type, std::uint64_t number, std::string_view payload);

    // Appends the frames the bytes complete. After a fault nothing more is read.
    void feed(std::string_view bytes, std::vector<Frame>& out);
    Fault fault() const { return m_fault; }
    // Bytes of a frame still waiting for their rest.
    std::size_t buffered() const { return m_buffer.size(); }

private:
    // Reads the header at the front; false when it is not complete yet or is faulty.
    bool readHeader();

    std::string m_buffer;
    bool m_inPayload = false;
    Frame m_frame{Type::Hello, 0, {}};
    std::size_t m_length = 0;
    Fault m_fault = Fault::None;
};
