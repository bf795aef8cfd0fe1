-- The classroom database of PRAXIUM as an SQLite file:
--   sqlite3 praxium.db < sqlite.sql
-- Every table is read with "SELECT *": keep the column order.

CREATE TABLE Users (
  UserID    TEXT NOT NULL PRIMARY KEY,   -- login name in upper case, at most 50 characters
  MemberOf  TEXT NOT NULL DEFAULT '',    -- GroupID of the user's group
  FirstName TEXT NOT NULL DEFAULT '',
  LastName  TEXT NOT NULL DEFAULT '',
  LastBook  TEXT NOT NULL DEFAULT ''     -- the course last worked on
);

CREATE TABLE Groups (
  GroupID       TEXT NOT NULL PRIMARY KEY,
  Description   TEXT NOT NULL DEFAULT '',
  TestMode      INTEGER NOT NULL DEFAULT 0,   -- not 0: the members work in exam mode
  NoGroupSelect INTEGER NOT NULL DEFAULT 0    -- not 0: no choice of course category
);

CREATE TABLE Courses (
  CourseID  TEXT NOT NULL PRIMARY KEY,
  Title     TEXT NOT NULL DEFAULT '',
  Category  TEXT NOT NULL DEFAULT '',
  ToolsetID INTEGER NOT NULL DEFAULT -1,
  Location  TEXT NOT NULL DEFAULT ''     -- folder or manifest path of the course package
);

CREATE TABLE Exams (
  ExamID   TEXT NOT NULL PRIMARY KEY,
  Title    TEXT NOT NULL DEFAULT '',
  Location TEXT NOT NULL DEFAULT ''
);

CREATE TABLE GroupCourses (
  GroupID  TEXT NOT NULL,
  CourseID TEXT NOT NULL,
  UNIQUE (GroupID, CourseID)
);

CREATE TABLE GroupExams (
  GroupID TEXT NOT NULL,
  ExamID  TEXT NOT NULL,
  UNIQUE (GroupID, ExamID)
);

CREATE TABLE History (
  UserID   TEXT NOT NULL,
  CourseID TEXT NOT NULL,
  PageID   TEXT NOT NULL,
  Seconds  INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (UserID, CourseID, PageID)
);

CREATE TABLE Results (
  UserID   TEXT NOT NULL,
  CourseID TEXT NOT NULL,
  PageID   TEXT NOT NULL,
  StreamID TEXT NOT NULL,
  Data     BLOB,
  PRIMARY KEY (UserID, CourseID, PageID, StreamID)
);

CREATE TABLE Workspaces (
  UserID    TEXT NOT NULL,
  ToolsetID INTEGER NOT NULL,
  Name      TEXT NOT NULL,
  Data      BLOB,
  PRIMARY KEY (UserID, ToolsetID, Name)
);

-- The learners' passwords as salted hashes; a learner without a row chooses his password at
-- his first login.
CREATE TABLE UserPasswords (
  UserID       TEXT NOT NULL PRIMARY KEY,
  PasswordHash TEXT NOT NULL
);
