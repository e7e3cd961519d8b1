/*
 * Checks the hour and minute editor by feeding it clicks, keys, steps and focus changes, with no
 * window involved. The small factories and constants wrap each input as an Action, so a table row
 * can spell out a whole sequence. The first test replays each row on a new editor and compares the
 * text after every action; the second follows the selected field instead.
 */
#include "engine/PlanTimeEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Action = std::function<void(PlanTimeEditor&)>;

Action click(int caret)
{
    return [caret](PlanTimeEditor& e) { e.click(caret); };
}
Action key(char32_t c)
{
    return [c](PlanTimeEditor& e) { e.type(c); };
}
Action step(int delta)
{
    return [delta](PlanTimeEditor& e) { e.step(delta); };
}
const Action left = [](PlanTimeEditor& e) { e.left(); };
const Action right = [](PlanTimeEditor& e) { e.right(); };
const Action blur = [](PlanTimeEditor& e) { e.focusOut(); };

TEST(PlanTimeEditorTest, KeystrokeSequencesShowTheDocumentedTexts)
{
    struct Case {
        const char* what;
        int hour;
        int minute;
        std::vector<Action> actions;
        std::vector<std::string> texts; // after each action
    };
    // A digit is appended to the selected value if the result fits, otherwise it replaces it.
    // Minute 45 with 3 would be 453, so it becomes 03; 7 makes 37; 9 would make 379, so 09
    // remains. Hour 2 with 4 would be 24, hence 04. Wrapping a minute leaves the hour alone.
    const Case cases[] = {
        {"minute 45 typed 3, 7, 9",
         12,
         45,
         {click(4), key('3'), key('7'), key('9')},
         {"12:45", "12:03", "12:37", "12:09"}},
        {"hour typed 1, 5", 8, 0, {click(0), key('1'), key('5')}, {"08:00", "01:00", "15:00"}},
        {"hour 24 is too large", 2, 0, {click(2), key('4')}, {"02:00", "04:00"}},
        {"hour wraps up and down", 23, 0, {click(1), step(1), step(-1)}, {"23:00", "00:00", "23:00"}},
        {"minute wraps down and up", 0, 0, {click(3), step(-1), step(1)}, {"00:00", "00:59", "00:00"}},
        {"nothing selected: the hour steps", 5, 5, {step(1)}, {"06:05"}},
        {"any other key is a 0",
         1,
         5,
         {click(0), key('x'), click(5), key(U'分')},
         {"01:05", "10:05", "10:05", "10:50"}},
        {"arrows move between the fields",
         1,
         2,
         {right, step(1), right, step(1), left, step(1), left, step(1)},
         {"01:02", "02:02", "02:02", "02:03", "02:03", "03:03", "03:03", "04:03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanTimeEditor editor(c.hour, c.minute);
        std::vector<std::string> texts;
        for (const Action& action : c.actions) {
            action(editor);
            // Recorded after clicks and arrows too, so a row needs as many texts as actions.
            texts.push_back(editor.text());
        }
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(PlanTimeEditorTest, OneFieldIsSelectedWhileFocusedAndNoneAfter)
{
    PlanTimeEditor editor(9, 7);
    EXPECT_EQ(editor.selection().length, 0);
    editor.focusIn();
    EXPECT_EQ(editor.selected(), PlanTimeEditor::Field::Hour);
    EXPECT_EQ(editor.selection().start, 0);
    EXPECT_EQ(editor.selection().length, 2);
    editor.click(3);
    EXPECT_EQ(editor.selected(), PlanTimeEditor::Field::Minute);
    EXPECT_EQ(editor.selection().start, 3);
    // Caret 2 lies between the hour and the colon and still counts as the hour.
    editor.click(2);
    EXPECT_EQ(editor.selected(), PlanTimeEditor::Field::Hour);
    blur(editor);
    EXPECT_EQ(editor.selected(), PlanTimeEditor::Field::None);
    EXPECT_EQ(editor.selection().length, 0);
    EXPECT_EQ(editor.text(), "09:07");
}

} // namespace
