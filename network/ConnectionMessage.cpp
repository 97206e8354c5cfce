#include "network/ConnectionMessage.h"

#include <array>
#include <cstdint>

namespace {

// The one table of tags, in the order of MessageTag.
constexpr std::array<const char *, Tags::count> tagTable = {
    "CHI",  "SHI",  "CPLR", "SPLR", "CMSG", "SMSG", "SPNG", "CPNG", "CSRT", "SSRT",
    "CRST", "SRST", "SCST", "CINP", "SBLC", "SMVE", "SMRG", "SLNE", "CPSE", "SPSE",
    "SSTP", "CDSC", "SDSC", "CKCK", "SKCK", "SSHD", "BRES", "SON",  "SOF",  "MON",
    "MOF",  "CLS",  "CTS",  "MLS",  "MTS",  "CIN",  "SIN",
};
static_assert(int(MessageTag::Undefined) == Tags::count, "one table entry per tag");

// A tag of three or four bytes packed into one integer, so that recognising a
// tag is a handful of integer compares. The top byte is zero for a three-byte
// tag and never zero for a four-byte one, so the two lengths cannot collide.
constexpr std::uint32_t pack(const char *text, int size)
{
    std::uint32_t key = 0;
    for (int i = 0; i < size; ++i)
        key = (key << 8) | static_cast<unsigned char>(text[i]);
    return key;
}

constexpr int length(const char *text)
{
    int n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

constexpr std::array<std::uint32_t, Tags::count> makeKeys()
{
    std::array<std::uint32_t, Tags::count> keys{};
    for (int i = 0; i < Tags::count; ++i)
        keys[i] = pack(tagTable[i], length(tagTable[i]));
    return keys;
}

constexpr std::array<std::uint32_t, Tags::count> tagKeys = makeKeys();

MessageTag fromKey(std::uint32_t key)
{
    for (int i = 0; i < Tags::count; ++i) {
        if (tagKeys[i] == key)
            return MessageTag(i);
    }
    return MessageTag::Undefined;
}

// Every tag is three or four letters from A to Z; nothing else can match.
bool plausible(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

namespace Tags {

const QStringList &all()
{
    static const QStringList list = [] {
        QStringList texts;
        texts.reserve(count);
        for (const char *tag : tagTable)
            texts.append(QString::fromLatin1(tag));
        return texts;
    }();
    return list;
}

const QString &text(MessageTag tag)
{
    static const QString undefined = QStringLiteral("Undefined");
    const int index = int(tag);
    if (index < 0 || index >= count)
        return undefined;
    return all().at(index);
}

MessageTag fromText(const QString &text)
{
    const qsizetype size = text.size();
    if (size != 3 && size != 4)
        return MessageTag::Undefined;
    char bytes[4];
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > 0x7f)
            return MessageTag::Undefined;
        bytes[i] = char(c);
    }
    return fromBytes(bytes, int(size));
}

MessageTag fromBytes(const char *data, int size)
{
    if (size != 3 && size != 4)
        return MessageTag::Undefined;
    for (int i = 0; i < size; ++i) {
        if (!plausible(data[i]))
            return MessageTag::Undefined;
    }
    return fromKey(pack(data, size));
}

} // namespace Tags
