# This machine's Debian entries for one release (-v codename=...) as deb-src
# entries: one-line lists stay one-line, deb822 files stay deb822.
function wanted(suite) { return suite == codename || index(suite, codename "-") == 1 }
FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
!deb822 {
  if ($1 != "deb") next
  n = 1  # the field before the URI
  if ($2 ~ /^\[/) for (n = 2; n < NF && $n !~ /\]$/; ) n++
  if (!wanted($(n + 2))) next
  $1 = "deb-src"; print > lines; found = 1
  next
}
# deb822: one paragraph at a time
/^[ \t]*$/ { flush(); next }
{ para[++count] = $0 }
END { flush(); if (!found) exit 1 }
function flush(   k, line, kept, types, suites, i, s, out, enabled) {
  if (!count) return
  types = 0; kept = ""; enabled = 1
  for (k = 1; k <= count; k++) {
    line = para[k]
    if (line ~ /^Types:/) { types = (" " substr(line, 7) " ") ~ /[ \t]deb[ \t]/ }
    else if (line ~ /^Enabled:[ \t]*no/) enabled = 0
    else if (line ~ /^Suites:/) {
      s = split(substr(line, 8), suites, /[ \t]+/)
      for (i = 1; i <= s; i++) if (suites[i] != "" && wanted(suites[i])) kept = kept " " suites[i]
    }
  }
  if (types && enabled && kept != "") {
    for (k = 1; k <= count; k++) {
      line = para[k]
      if (line ~ /^Types:/) line = "Types: deb-src"
      else if (line ~ /^Suites:/) line = "Suites:" kept
      print line > paras
    }
    print "" > paras
    found = 1
  }
  count = 0
}
