#include "common/scrambler.h"

#include <gtest/gtest.h>

using namespace korval;

TEST(Scrambler, KnownVectors)
{
    const struct {
        QString plain;
        QString scrambled;
    } cases[] = {
        {"", ""},
        {"A", "41"},
        {"abc", "666333"},
        {"aaa", "666123"},
    };
    for (const auto &c : cases) {
        bool ok = false;
        EXPECT_EQ(EncodeText(c.plain, &ok), c.scrambled) << c.plain.toStdString();
        EXPECT_TRUE(ok);
        EXPECT_EQ(DecodeText(c.scrambled, &ok), c.plain) << c.scrambled.toStdString();
        EXPECT_TRUE(ok);
    }
}

TEST(Scrambler, EveryPrintableAsciiTextSurvives)
{
    QString all;
    for (char16_t c = 32; c < 127; ++c)
        all += QChar(c);
    for (int length = 1; length <= all.size(); length += 7) {
        const QString text = all.left(length);
        bool ok = false;
        const QString encoded = EncodeText(text, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(encoded.size(), 2 * text.size());
        EXPECT_EQ(DecodeText(encoded), text);
    }
    EXPECT_EQ(DecodeText(EncodeText(QStringLiteral("p@ss w0rd!~"))), "p@ss w0rd!~");
}

TEST(Scrambler, Windows1252CharactersSurvive)
{
    const QString text = QStringLiteral("\u00A3100 caf\u00E9 \u20AC");
    bool ok = false;
    const QString encoded = EncodeText(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(DecodeText(encoded), text);
}

TEST(Scrambler, RefusesWhatCannotBeDecoded)
{
    const QString refused[] = {
        QStringLiteral("\u0100"),      // no Windows-1252 code
        QStringLiteral("a\u4E2D"),     // no Windows-1252 code
        QStringLiteral("\x0F"),        // one hexadecimal digit only
        QStringLiteral("\u00FF\u00FF"),  // 255 + 1 needs three digits
    };
    for (const QString &text : refused) {
        bool ok = true;
        EXPECT_EQ(EncodeText(text, &ok), "");
        EXPECT_FALSE(ok);
        EXPECT_FALSE(CharactersNotScrambled(text).isEmpty());
    }
    // The characters that stand in the way are named, each once; where a character stands
    // matters (the last 0xFF is carried, the one before it is not).
    struct Case {
        QString text, named;
    };
    for (const Case &c : {Case{QStringLiteral("abc12"), QString()},
                          Case{QStringLiteral("ha\u0142o\u017c\u0142"), QStringLiteral("\u0142\u017c")},
                          Case{QStringLiteral("\u00FF\u00FF"), QStringLiteral("\u00FF")},
                          Case{QStringLiteral("\u00FF"), QString()}}) {
        EXPECT_EQ(CharactersNotScrambled(c.text), c.named) << c.text.toStdString();
        bool ok = false;
        EncodeText(c.text, &ok);
        EXPECT_EQ(ok, c.named.isEmpty()) << c.text.toStdString();
    }
}

TEST(Scrambler, BadInputFailsCleanly)
{
    const QString bad[] = {"666", "6G6333", "zz", "0000" /* code below 0 */};
    for (const QString &input : bad) {
        bool ok = true;
        EXPECT_EQ(DecodeText(input, &ok), "") << input.toStdString();
        EXPECT_FALSE(ok) << input.toStdString();
    }
}

TEST(Scrambler, Transposition)
{
    EXPECT_EQ(TransposeOddEven("616263"), "666123");
    EXPECT_EQ(UntransposeOddEven("666123"), "616263");
    EXPECT_EQ(TransposeOddEven("abcde"), "acebd");
}
