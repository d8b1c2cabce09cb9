#include "core/form_placement.h"

namespace tavrix {
namespace {

long Inside(long at, long size, long screen) {
    if (at < 0) return 0;
    if (at + size > screen) return screen - size;
    return at;
}

}  // namespace

FormPoint CenteredFormPosition(const FormRect& form, const FormRect& owner, bool ownerIsForm, long screenWidth,
                               long screenHeight) {
    FormPoint p;
    if (ownerIsForm) {
        p.left = (screenWidth - form.width) / 2;
        p.top = (screenHeight - form.height) / 2;
    } else {
        p.left = owner.left + owner.width / 2 - form.width / 2;
        p.top = owner.top + owner.height / 2 - form.height / 2;
    }
    // A form larger than the screen ends at the left or top edge: the right
    // rule would push it negative again, so the left rule is applied last.
    p.left = Inside(p.left, form.width, screenWidth);
    p.top = Inside(p.top, form.height, screenHeight);
    if (p.left < 0) p.left = 0;
    if (p.top < 0) p.top = 0;
    return p;
}

}  // namespace tavrix
