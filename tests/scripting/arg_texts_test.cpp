#include "features/scripting/core/arg_texts.h"

#include <QScriptEngine>
#include <gtest/gtest.h>

namespace {

struct no_forms
{
};

// The value word of the i-th text: cells are aligned, as value words are.
std::uint64_t word_of(int i)
{
    return static_cast<std::uint64_t>(i + 1) * 16;
}

} // namespace

// A text that the calls keep passing stays known while a long stream of
// texts that come once each passes through its set, and those are
// forgotten again: the table stays bounded. With a plain oldest-first
// replacement the repeated text would be pushed out after a few new ones.
TEST(ArgTexts, RepeatedTextsOutliveAStreamOfNewOnes)
{
    QScriptEngine engine;
    script::arg_texts<no_forms> texts;
    constexpr int repeated = 3;
    for (int i = 0; i < repeated; ++i) {
        const QString text = QStringLiteral("kept %1").arg(i);
        ASSERT_NE(texts.keep(word_of(i), QScriptValue(&engine, text), text), nullptr);
    }
    constexpr int passing = 20000;
    for (int i = repeated; i < repeated + passing; ++i) {
        const QString text = QString::number(i);
        ASSERT_NE(texts.keep(word_of(i), QScriptValue(&engine, text), text), nullptr);
        for (int k = 0; k < repeated; ++k) {
            const auto* known = texts.find(word_of(k));
            ASSERT_NE(known, nullptr) << k << " after " << i;
            ASSERT_EQ(known->text, QStringLiteral("kept %1").arg(k));
        }
    }
    int still_known = 0;
    for (int i = repeated; i < repeated + passing; ++i)
        still_known += texts.find(word_of(i)) != nullptr ? 1 : 0;
    EXPECT_LE(still_known, static_cast<int>(decltype(texts)::sets * decltype(texts)::ways));
    EXPECT_EQ(texts.find(word_of(repeated)), nullptr);
}
