#pragma once
// Where CenterForm puts a form: on its owner, or on the screen when the form
// is its own owner, pulled back inside the screen.
namespace tavrix {

struct FormRect {
    long left = 0, top = 0, width = 0, height = 0;
};
struct FormPoint {
    long left = 0, top = 0;
    bool operator==(const FormPoint&) const = default;
};

FormPoint CenteredFormPosition(const FormRect& form, const FormRect& owner, bool ownerIsForm, long screenWidth,
                               long screenHeight);

}  // namespace tavrix
