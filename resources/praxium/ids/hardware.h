// String ids of the hardware link.
#pragma once

#define IDS_STREAM_UNKNOWN          1505
#define IDS_VI_CANNOT_COMBINE       5019
#define IDS_COM_FREE                20000
#define IDS_COM_IN_USE              20001
#define IDS_USB_INTERFACE           20002
#define IDS_NETWORK_SERVER          20003
#define IDS_LINE_CANNOT_INIT        20004
#define IDS_NO_INTERFACE            20005
#define IDS_NO_INTERFACE_NAMED      20006
#define IDS_WRONG_DEVICE            20007
#define IDS_FIRMWARE_TOO_OLD        20008
#define IDS_USB_READ_ERROR          20009
#define IDS_USB_WRITE_ERROR         20010
#define IDS_TRANSFER_ERROR          20011
#define IDS_SERIAL_READ_ERROR       20012
#define IDS_SERIAL_WRITE_ERROR      20013
#define IDS_COMMAND_NOT_ACCEPTED    20014
#define IDS_SOCKETS_INIT_FAILED     20015
#define IDS_NET_CONNECT_FAILED      20016
#define IDS_ENTER_SERVER_ADDRESS    20017
#define IDS_NET_READ_FAILED         20018
#define IDS_NET_WRITE_FAILED        20019
#define IDS_NET_READ_TIMEOUT        20020
#define IDS_PORT_DISCONNECTED       20021
#define IDS_NO_INTERFACE_CONNECTED  20022
#define IDS_START_MEASUREMENT       20053
#define IDS_STOP_MEASUREMENT        20054

// The link's dialogs: the USB connect failure with and without the exit button, the server
// login; their buttons end them with IDREPEAT (4), IDSIMULATE (6) or the cancel id 2 (exit).
#define IDB_INTERFACE               20000
#define IDD_USB_INIT_FAILED         20002
#define IDD_USB_INIT_FAILED_NOEXIT  20003
#define IDD_SERVER_LOGIN            20004
#define IDC_LINK_REPEAT             4
#define IDC_LINK_SIMULATE           6
#define IDC_LINK_MESSAGE            101
#define IDC_SERVER_ADDRESS          151
#define IDC_SERVER_PORT             152
