#pragma once

// GTK 3 hides the pictures of menu items unless the desktop asks for them;
// the program's menus carry a picture per command, so ask for them here.
// Must run before the first menu is created.
void EnableMenuPictures();
