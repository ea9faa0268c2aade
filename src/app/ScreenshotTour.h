#pragma once

class PICProgFrm;

// When the environment variable VORNIX_SCREENSHOT_DIR names a folder, saves
// pictures of the main window with each notebook page in front, of the
// settings dialog on each of its pages, of the About box and of the
// donation appeal into it, then closes the program.
// Used to make the documentation's screenshots; does nothing otherwise.
void StartScreenshotTourIfAsked(PICProgFrm* frame);

// Called first at start-up: during the tour log messages go to the standard
// error, since nobody is there to answer a message box (a translated
// interface on a system without its locale logs an error at start).
void PrepareScreenshotTourIfAsked();
