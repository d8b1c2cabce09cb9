#include "editors/event_editors_win32.h"

#include "editors/editor_frame_win32.h"

namespace tavrix {

EventEditors MakeEventEditors(Core& core, ProgramEditorHooks hooks) {
    EventEditors editors;
    editors.properties = [&core, hooks = std::move(hooks)](PropertyEditor editor, int eventIndex) {
        if (editor == PropertyEditor::Event) ShowProgramEditor(core, FindMainWindow(), eventIndex, hooks);
    };
    return editors;
}

}  // namespace tavrix
