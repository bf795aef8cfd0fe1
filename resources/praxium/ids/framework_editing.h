// Ids of the editing helpers of the class library: the undo and redo drop-downs.
#pragma once

#define IDS_UNDO_ONE_ACTION         8619
#define IDS_UNDO_ACTIONS            8620
#define IDS_REDO_ONE_ACTION         8621
#define IDS_REDO_ACTIONS            8622
