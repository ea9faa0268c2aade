#pragma once

// Fixed web addresses the program opens in the default browser.
constexpr const char* kUSBaspHomePage = "https://www.fischl.de/usbasp/";
constexpr const char* kMakerHomePage = "https://www.halvane.example/";
constexpr const char* kMakerFanPage = "https://www.facebook.com/halvane.example";
