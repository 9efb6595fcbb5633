%build-date May 25 2012
welcome-page
save-project /tmp/zavgolden-welcome.zpj.old
save-project /tmp/zavgolden-welcome-plain
save-project /tmp/zavgolden-welcome.zpj.old
welcome-page
