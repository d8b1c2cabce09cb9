/*
 * Builds the EventEditors callbacks the main window calls. It fills any empty hooks with the
 * program's key editor, key reference and account password dialog, then captures copies of the
 * hooks in two lambdas: one opens the schedule editor, the other picks a property editor by kind.
 * Each call looks up the main window when it runs, not when the editors are built.
 */
#include "editors/event_editors_win32.h"

#include "editors/alarm_editor_win32.h"
#include "editors/backup_editor_win32.h"
#include "editors/editor_frame_win32.h"
#include "editors/inet_editor_win32.h"
#include "editors/key_edit_win32.h"
#include "editors/key_ref_win32.h"
#include "editors/multi_editor_win32.h"
#include "editors/schedule_editor_win32.h"
#include "editors/task_editor_win32.h"
#include "mainwin/password_dialogs_win32.h"

namespace tavrix {

EventEditors MakeEventEditors(Core& core, ProgramEditorHooks hooks) {
    EventEditors editors;
    if (!hooks.editKeystrokes)
        hooks.editKeystrokes = [&core](HWND owner) { ShowKeyEditor(core, owner, KeyEditText::Keystrokes); };
    if (!hooks.showKeyReference)
        hooks.showKeyReference = [&core](HWND owner) { ShowKeyReference(core, owner, KeyReferencePage::Keys); };
    if (!hooks.accountPassword)
        hooks.accountPassword = [&core](HWND owner, const std::string& user) {
            return AskAccountPassword(core, owner, user);
        };
    InetEditorHooks inetHooks;
    // inetHooks is built fresh rather than from the passed hooks, so the mail text always opens
    // the key editor.
    inetHooks.editMailText = [&core](HWND owner) { ShowKeyEditor(core, owner, KeyEditText::MailText); };
    ScheduleEditorHooks scheduleHooks;
    // The assignment copies only the EditorHooks part; the rest of ScheduleEditorHooks keeps its
    // defaults.
    static_cast<EditorHooks&>(scheduleHooks) = hooks;
    // core is captured by reference, so it must outlive the returned editors.
    editors.schedule = [&core, scheduleHooks = std::move(scheduleHooks)](int eventIndex, const std::string& caption) {
        ShowScheduleEditor(core, FindMainWindow(), eventIndex, caption, scheduleHooks);
    };
    editors.properties = [&core, hooks = std::move(hooks), inetHooks = std::move(inetHooks)](PropertyEditor editor,
                                                                                             int eventIndex) {
        switch (editor) {
            case PropertyEditor::Event: ShowProgramEditor(core, FindMainWindow(), eventIndex, hooks); break;
            case PropertyEditor::Alarm: ShowAlarmEditor(core, FindMainWindow(), eventIndex, hooks); break;
            case PropertyEditor::Backup: ShowBackupEditor(core, FindMainWindow(), eventIndex, hooks); break;
            case PropertyEditor::Inet: ShowInetEditor(core, FindMainWindow(), eventIndex, inetHooks); break;
            case PropertyEditor::Task: ShowTaskEditor(core, FindMainWindow(), eventIndex, hooks); break;
            case PropertyEditor::Multi: ShowMultiEditor(core, FindMainWindow(), eventIndex, hooks); break;
            // Kinds without a case open nothing.
            default: break;
        }
    };
    return editors;
}

}  // namespace tavrix
