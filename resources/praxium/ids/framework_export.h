// Ids of the metafiles, the export frame and the page setup of the class library.
#pragma once

#define IDS_CANNOT_WRITE_FILE       1034
#define IDS_METAFILE_FILTER         1054
#define IDS_CLIPBOARD_DATA_GONE     1073
#define IDS_CLIPBOARD_NO_MEMORY     1075
#define IDS_CANNOT_CREATE_METAFILE  1076
#define IDS_METAFILE_TOO_LARGE      3020

#define IDD_EXPORT                  3016
#define IDD_EXPORT_SIZE_MM          3017
#define IDD_EXPORT_SIZE_PIXELS      3018

#define IDC_EXPORT_NAME_LABEL       101
#define IDC_EXPORT_NAME             151
#define IDC_EXPORT_SETTINGS         201
#define IDC_EXPORT_CLIPBOARD        351
#define IDC_EXPORT_FILE             352
#define IDC_EXPORT_FORMAT           451
#define IDC_EXPORT_WIDTH            100
#define IDC_EXPORT_HEIGHT           101
