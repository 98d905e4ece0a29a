// Pages that need more than the generic list, by the name the menu table gives them.

import { genPage } from './gen.js';
import { jobPage, onlinePage, serverPage } from './monitor.js';
import { deptPage, menuPage, rolePage, userPage } from './org.js';
import { profilePage } from './profile.js';
import { dictPage, webSetPage } from './settings.js';

export const specialPages = {
  user: userPage,
  role: rolePage,
  dept: deptPage,
  menu: menuPage,
  dict: dictPage,
  webSet: webSetPage,
  online: onlinePage,
  job: jobPage,
  monitor: serverPage,
  gen: genPage,
  profile: profilePage,
};
