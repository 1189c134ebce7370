// The numbers of the DLL's resources and controls. They are macros because the resource compiler
// reads this file too.
#pragma once

// Dialogs and the menu
#define IDD_TRANSITION 129
#define IDD_BACKGROUND_AND_IMAGES 130
#define IDD_BACKGROUND 131
#define IDD_IMAGES 132
#define IDD_ABOUT 133
#define IDR_HELP_MENU 139

// Bitmaps
#define IDB_FIRST_SLIDE 136
#define IDB_SECOND_SLIDE 137
#define IDB_SMALL_ARROWS 138
#define IDB_ABOUT 140
#define IDB_LARGE_ARROWS 141

// Texts
#define IDS_UNUSED_SLOT 1
#define IDS_PICTURE_FILTER 2
#define IDS_SOUND_FILTER 3
#define IDS_NO_TRANSITION 4
#define IDS_RANDOM_TRANSITION 5
#define IDS_NO_SOUND 6
#define IDS_OTHER_SOUND 7
#define IDS_MATCHING_SOUND 8
#define IDS_DOWNLOAD_QUESTION 9
#define IDS_FIRST_USE_HINT 20
#define IDS_LINK_FAILED 100
#define IDS_PRODUCT_NAME 57344

// Controls of the transition dialog. The eight directions run clockwise.
#define IDC_STYLE 1000
#define IDC_PREVIEW_PLACE 1001
#define IDC_VOLUME 1002
#define IDC_SLOW 1003
#define IDC_MEDIUM 1004
#define IDC_FAST 1005
#define IDC_LEFT 1006
#define IDC_TOP_LEFT 1007
#define IDC_TOP 1008
#define IDC_TOP_RIGHT 1009
#define IDC_RIGHT 1010
#define IDC_BOTTOM_RIGHT 1011
#define IDC_BOTTOM 1012
#define IDC_BOTTOM_LEFT 1013
#define IDC_ON_CLICK 1014
#define IDC_ON_TIME 1015
#define IDC_SECONDS 1016
#define IDC_SOUND 1017
#define IDC_OPTIONS 1021
#define IDC_HELP_MENU 1022
#define IDC_APPLY_TO_ALL 1037
#define IDC_PREVIEW 6000

// Controls of the options dialogs. The last three are each the first of three, one for each slot.
#define IDC_SWATCH_PLACE 1001
#define IDC_USE_COLOUR 1023
#define IDC_USE_PICTURE 1024
#define IDC_BACKGROUND_FILE 1025
#define IDC_CHOOSE_COLOUR 1026
#define IDC_CHOOSE_BACKGROUND 1027
#define IDC_IMAGE_LABEL 1028
#define IDC_IMAGE_FILE 1031
#define IDC_CHOOSE_IMAGE 1034

// Controls of the About dialog
#define IDC_BANNER_PLACE 1039

// Commands of the help menu
#define IDM_ABOUT 32771
#define IDM_HELP 32772
#define IDM_NEWS 32775
#define IDM_SUPPORT 32776
#define IDM_FEEDBACK 32777
#define IDM_CONTACT 32778
#define IDM_FREEWARE 32779
#define IDM_MORE_EFFECTS 32780
#define IDM_PRODUCTS 32781
#define IDM_PRODUCT_HOME 32783
#define IDM_MAKER_HOME 32784
#define IDM_UPDATE 32785
