// String ids of the quiz engine.
#pragma once

#define IDS_QA_NO_FORM              4001
#define IDS_QA_NO_RECORD            4002
#define IDS_QA_INVALID_EXPRESSION   4003
#define IDS_QA_SYNTAX_ERROR         4004
#define IDS_QA_DIVISION_BY_ZERO     4005
#define IDS_QA_NUMBER_RANGE         4006
#define IDS_QA_WRONG_NUMBER_CHAR    4007
#define IDS_QA_NOT_A_STRING         4008
#define IDS_QA_UNTERMINATED_STRING  4009
#define IDS_QA_OPEN_EXPECTED        4010
#define IDS_QA_CLOSE_EXPECTED       4011
#define IDS_QA_SYMBOL_EXPECTED      4012
#define IDS_QA_COMMA_EXPECTED       4013
// The number 4014 has no name here, so the ids are not one unbroken run and a text cannot be found
// by counting on from the first.
#define IDS_QA_MISSING_FIELD        4015
#define IDS_QA_TOO_DEEP             4016
