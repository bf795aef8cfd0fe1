#!/usr/bin/env bash
# Writes into the folder given the stream an earlier writer made of a page whose text area held
# 524 288 characters: a string the reader refuses, before the page's other inputs.
set -euo pipefail
cd "$1"
perl -e '
  sub u32 { pack("V", $_[0]) }
  sub str { my $t = shift; my $b = join("", map { pack("v", ord) } split //, $t) . "\0\0"; u32(length $b) . $b }
  my $long = "y" x 524288;
  print u32(2), u32(2), str("txtab"), str($long), u32(1), str("txt_a"), str("Ann"), u32(0);
' > gen-text-area-too-long
