#pragma once

// Message boxes captioned "Message" show that caption. On GTK the native box
// drops a caption equal to the toolkit's default one ("Message"), which our
// untranslated boxes carry; the hook gives it back once the box is up.
// Installed once by the application (and by tests that look at boxes).
void KeepMessageBoxCaptions();
