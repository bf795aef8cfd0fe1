// Ids of the charts' texts and the label page.
#pragma once

#define IDS_CHART_PROPERTIES        1018
#define IDS_CHART_EXPORT_PICTURE    1211
#define IDS_CHART_EXPORT_BITMAP     1212
#define IDS_CHART_EXPORT_TEXT       1213
#define IDS_CHART_X_AXIS            1214
#define IDS_CHART_Y_AXIS            1215
#define IDS_CHART_LABEL_TEXT        1216

#define IDD_CHART_LABEL_PAGE        3030
// Control ids need to be unique only within their dialog; 151 and 901 also serve in other dialogs.
#define IDC_LABEL_TEXT              151
#define IDC_LABEL_FILL              301
#define IDC_LABEL_TEXT_COLOR        901
#define IDC_LABEL_BACK_COLOR        902

// Status texts of the chart commands.
#define ID_CHART_PAGE_SETUP         57606
// A status text is found by the number of its command, so command and string have to keep the same
// id. They share the range with ID_SHELL_EXPORT, 24832.
#define ID_CHART_REDRAW             24834
#define ID_CHART_BACKGROUND         24835
#define ID_CHART_PROPERTIES         24849
#define ID_CHART_COPY               24850
#define ID_CHART_LABEL_ADD          24851
#define ID_CHART_LABEL_DELETE       24852
#define ID_CHART_LABEL_PROPERTIES   24853
