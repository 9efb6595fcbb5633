%build-date May 25 2012
welcome-page
save-project /tmp/zavgolden-welcome.zpj.old
save-project /tmp/zavgolden-welcome-plain
save-project /tmp/zavgolden-welcome.zpj.old
# A path holding the HTML metacharacters is written as HTML text, in the
# link's target and as its text.
save-project /tmp/zavgolden-welcome "q" & <b>.zpj
welcome-page
