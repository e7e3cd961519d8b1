#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A JSON document read whole: objects, arrays, strings, numbers, true, false and null. Numbers
// keep the digits they were written with (an order number stays exact); strings are UTF-8 with
// every escape resolved. Looking up what is not there gives a null value, so a path through an
// answer reads without a check at every step.
class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    // Nesting deeper than this is refused rather than followed.
    static constexpr int kMaxDepth = 64;

    // The document in text; nullopt when it is not exactly one JSON value (with white space
    // around it).
    static std::optional<JsonValue> parse(std::string_view text);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isObject() const { return m_type == Type::Object; }

    // The member's value (the first of that name); null when absent or this is no object.
    const JsonValue& operator[](std::string_view name) const;
    // An array's elements; empty for anything else.
    const std::vector<JsonValue>& items() const { return m_items; }
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return m_members; }

    // A string's text, a number as written, "true" or "false"; "" for null, arrays and objects.
    const std::string& text() const { return m_scalar; }

private:
    friend class JsonReader;

    Type m_type = Type::Null;
    std::string m_scalar;
    std::vector<JsonValue> m_items;
    std::vector<std::pair<std::string, JsonValue>> m_members;
};
