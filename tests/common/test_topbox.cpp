#include "common/files.h"
#include "common/topbox.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korval;

namespace {

class TopBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedTexts = Texts();
        ProgramFolder() = dir.path();
        ProgramTitle() = QStringLiteral("Adrello");
    }
    void TearDown() override
    {
        SetTopBoxHandler({});
        Texts() = savedTexts;
    }
    // Answers every box with `answer` and keeps what it was asked.
    void Answer(const QVariant &answer)
    {
        SetTopBoxHandler([this, answer](const TopBoxRequest &request) {
            asked.push_back(request);
            return answer;
        });
    }

    QTemporaryDir dir;
    ProcessTexts savedTexts;
    std::vector<TopBoxRequest> asked;
};

TEST_F(TopBoxTest, NoParticularButtonsAndEmptyTitleAreWrittenBack)
{
    Answer(vbOK);
    int buttons = -99;
    QString title;
    EXPECT_EQ(TopMsgBox("x", buttons, title), vbOK);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(title, "Adrello");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].displayType, 1);
    EXPECT_EQ(asked[0].prompt, "x");
    EXPECT_EQ(asked[0].buttons, 0);
    EXPECT_EQ(asked[0].title, "Adrello");

    // Other values pass unchanged.
    int yesNo = vbYesNo + vbQuestion;
    QString own = "Own title";
    TopMsgBox("Continue?", yesNo, own);
    EXPECT_EQ(yesNo, 36);
    EXPECT_EQ(own, "Own title");
    EXPECT_EQ(asked[1].buttons, 36);
    EXPECT_EQ(asked[1].title, "Own title");

    // The by-value form applies the same rules.
    TopMsgBox("plain");
    EXPECT_EQ(asked[2].buttons, 0);
    EXPECT_EQ(asked[2].title, "Adrello");
}

TEST_F(TopBoxTest, TheHandlersAnswerIsReturned)
{
    Answer(vbNo);
    EXPECT_EQ(TopMsgBox("Start Adrello program?", vbYesNo + vbCritical, "T"), vbNo);
    Answer(QStringLiteral("typed text"));
    QString title;
    EXPECT_EQ(TopInputBox("Enter the code", title, "default"), "typed text");
    EXPECT_EQ(title, "Adrello");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].displayType, 2);
    EXPECT_EQ(asked[1].prompt, "Enter the code");
    EXPECT_EQ(asked[1].title, "Adrello");
    EXPECT_EQ(asked[1].defaultText, "default");
    // A handler that gives no answer leaves the box's default.
    Answer(QVariant());
    EXPECT_EQ(TopMsgBox("q", vbYesNoCancel + vbDefaultButton2, "T"), vbNo);
    EXPECT_EQ(TopInputBox("p", "T", "given"), "given");
}

TEST(TopBoxDefaults, DefaultAndSafeAnswerOfEveryStyle)
{
    // `safe`: what a box nobody can see answers; never a choice that starts or changes anything.
    struct Case {
        int buttons;
        QList<int> shown;
        int answer;
        int safe;
    };
    const Case cases[] = {
        {vbOKOnly, {vbOK}, vbOK, vbOK},
        {vbOKCancel, {vbOK, vbCancel}, vbOK, vbCancel},
        {vbOKCancel + vbDefaultButton2, {vbOK, vbCancel}, vbCancel, vbCancel},
        {vbAbortRetryIgnore, {vbAbort, vbRetry, vbIgnore}, vbAbort, vbAbort},
        {vbAbortRetryIgnore + vbDefaultButton3, {vbAbort, vbRetry, vbIgnore}, vbIgnore, vbAbort},
        {vbYesNoCancel + vbDefaultButton2, {vbYes, vbNo, vbCancel}, vbNo, vbCancel},
        {vbYesNo + vbQuestion, {vbYes, vbNo}, vbYes, vbNo},
        {vbYesNo + vbCritical + vbDefaultButton2, {vbYes, vbNo}, vbNo, vbNo},
        {vbYesNo + vbDefaultButton3, {vbYes, vbNo}, vbYes, vbNo},  // no third button: the first
        {vbRetryCancel + vbExclamation, {vbRetry, vbCancel}, vbRetry, vbCancel},
        {vbInformation, {vbOK}, vbOK, vbOK},
        {9, {vbOK}, vbOK, vbOK},  // unknown button group
    };
    for (const Case &c : cases) {
        TopBoxRequest request;
        request.buttons = c.buttons;
        EXPECT_EQ(MsgBoxButtonAnswers(c.buttons), c.shown) << c.buttons;
        EXPECT_EQ(DefaultAnswer(request).toInt(), c.answer) << c.buttons;
        EXPECT_EQ(SafeAnswer(request).toInt(), c.safe) << c.buttons;
    }
    TopBoxRequest input;
    input.displayType = 2;
    input.defaultText = "text";
    EXPECT_EQ(DefaultAnswer(input).toString(), "text");
    EXPECT_EQ(SafeAnswer(input).toString(), "");
}

TEST_F(TopBoxTest, WithoutADisplayTheTextIsLoggedAndNothingIsChosen)
{
    // The tests run on Qt's offscreen platform: nobody could see a box.
    ::testing::internal::CaptureStderr();
    int buttons = -99;
    QString title;
    EXPECT_EQ(TopMsgBox("Unable to open file 'x'", buttons, title), vbOK);
    // Yes is the default button, but nobody pressed it.
    EXPECT_EQ(TopMsgBox("Update now?", vbYesNo, "Updates"), vbNo);
    EXPECT_EQ(TopMsgBox("Save changes?", vbYesNoCancel, "Updates"), vbCancel);
    EXPECT_EQ(TopInputBox("Your name", "", "guest"), "");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Adrello: Unable to open file 'x'"), std::string::npos) << err;
    EXPECT_NE(err.find("Updates: Update now?"), std::string::npos) << err;
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(title, "Adrello");

    QFile log(dir.filePath("Error1.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Message:\tUnable to open file 'x'\tAdrello")) << text.toStdString();
    EXPECT_TRUE(text.contains("Message:\tUpdate now?\tUpdates")) << text.toStdString();
    EXPECT_TRUE(text.contains("Message:\tYour name\tAdrello")) << text.toStdString();
}

} // namespace
