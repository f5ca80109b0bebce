// The result, settings and calibration files shared with the parent program.
#pragma once

void read_settings(void);     // settings file from exepath
void read_calibration(void);  // monitor calibration file from imagepath
void My_Quit(void);           // exit handler: writes the files, shuts the libraries down
