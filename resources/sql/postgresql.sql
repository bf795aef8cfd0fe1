-- The classroom database of PRAXIUM on a PostgreSQL server:
--   psql -h <server> -U <owner> -d <database> -f postgresql.sql
-- Every table is read with "SELECT *": keep the column order.

CREATE TABLE Users (
  UserID    varchar(50) NOT NULL PRIMARY KEY,   -- login name in upper case
  MemberOf  varchar(50) NOT NULL DEFAULT '',    -- GroupID of the user's group
  FirstName varchar(50) NOT NULL DEFAULT '',
  LastName  varchar(50) NOT NULL DEFAULT '',
  LastBook  varchar(255) NOT NULL DEFAULT ''    -- the course last worked on
);

CREATE TABLE Groups (
  GroupID       varchar(50) NOT NULL PRIMARY KEY,
  Description   varchar(255) NOT NULL DEFAULT '',
  TestMode      integer NOT NULL DEFAULT 0,   -- not 0: the members work in exam mode
  NoGroupSelect integer NOT NULL DEFAULT 0    -- not 0: no choice of course category
);

CREATE TABLE Courses (
  CourseID  varchar(50) NOT NULL PRIMARY KEY,
  Title     varchar(255) NOT NULL DEFAULT '',
  Category  varchar(255) NOT NULL DEFAULT '',
  ToolsetID integer NOT NULL DEFAULT -1,
  Location  varchar(255) NOT NULL DEFAULT ''   -- folder or manifest path of the course package
);

CREATE TABLE Exams (
  ExamID   varchar(50) NOT NULL PRIMARY KEY,
  Title    varchar(255) NOT NULL DEFAULT '',
  Location varchar(255) NOT NULL DEFAULT ''
);

CREATE TABLE GroupCourses (
  GroupID  varchar(50) NOT NULL,
  CourseID varchar(50) NOT NULL,
  UNIQUE (GroupID, CourseID)
);

CREATE TABLE GroupExams (
  GroupID varchar(50) NOT NULL,
  ExamID  varchar(50) NOT NULL,
  UNIQUE (GroupID, ExamID)
);

CREATE TABLE History (
  UserID   varchar(50) NOT NULL,
  CourseID varchar(50) NOT NULL,
  PageID   varchar(50) NOT NULL,
  Seconds  integer NOT NULL DEFAULT 0,
  PRIMARY KEY (UserID, CourseID, PageID)
);

CREATE TABLE Results (
  UserID   varchar(50) NOT NULL,
  CourseID varchar(50) NOT NULL,
  PageID   varchar(50) NOT NULL,
  StreamID varchar(64) NOT NULL,
  Data     bytea,
  PRIMARY KEY (UserID, CourseID, PageID, StreamID)
);

CREATE TABLE Workspaces (
  UserID    varchar(50) NOT NULL,
  ToolsetID integer NOT NULL,
  Name      varchar(49) NOT NULL,
  Data      bytea,
  PRIMARY KEY (UserID, ToolsetID, Name)
);

-- Blobs are stored without compression: workspaces are opened and saved while the learner waits.
ALTER TABLE Results ALTER COLUMN Data SET STORAGE EXTERNAL;
ALTER TABLE Workspaces ALTER COLUMN Data SET STORAGE EXTERNAL;

-- The learners' passwords as salted hashes; a learner without a row chooses his password at
-- his first login.
CREATE TABLE UserPasswords (
  UserID       varchar(50) NOT NULL PRIMARY KEY,
  PasswordHash varchar(255) NOT NULL
);
