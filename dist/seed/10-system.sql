-- The installation's initial data: what a fresh installation holds beyond the core's settings
-- defaults. The build runs every dist/seed/*.sql script in name order over a fresh database,
-- adds the built-in local user, stages the result as root/data/VexaDB.db and packs it as
-- root/init/data.zip, the archive the system reset puts back. An edition adds its own rows in a
-- script of its own that sorts after this one.

-- The packages a fresh installation loads: the shell and the system pages.
UPDATE SystemConfig SET Value = 'vexa_main,vexa_modules'
    WHERE UserID = 0 AND Category = 'SYSTEM' AND Name = 'LOADBPLPACKAGES';
-- The settings dialog may be opened (the tray menu before login, the system menu).
UPDATE SystemConfig SET Value = '1'
    WHERE UserID = 0 AND Category = 'SYSTEM' AND Name = 'CONFIGURABLE';

-- Whether the remembered login is an offline one (so that an automatic login of the built-in
-- user does not stop at the registration question).
INSERT INTO SystemConfig (UserID, Category, Name, Label, Description, Value, DefaultValue, Internal)
    VALUES (0, 'LOGIN', 'OFFLINELOGIN', '离线登录', '', '', '0', 1);

-- The system category: a page with the system pages and the tools, and the menu "系统(&S)".
INSERT INTO Category (Category, Label, Description, Level, CatType, Parent, "Index", ImageIndex,
                      ImageIndex2, MenuIndex, MenuLevel, MenuCaption) VALUES
    ('SYSTEM', '系统管理', '系统设置与工具', 1, 1, '', 90, 0, -1, 90, 1, '系统(&S)'),
    ('SYSTEM_PAGES', '系统设置', '个人资料、系统选项、数据备份与恢复、功能模块和系统更新', 2, 3,
     'SYSTEM', 0, 0, -1, 0, 2, '系统设置(&P)'),
    ('SYSTEM_TOOLS', '系统工具', '软件信息、注销和退出', 2, 3, 'SYSTEM', 1, 0, -1, 1, 2,
     '系统工具(&T)');

-- The system pages (frames by class name; the settings dialog as a modal window) and the
-- tools (actions of the main window). ModuleType 1 cannot be switched off on the module
-- selection page, 2 can be hidden.
INSERT INTO Module (Category, ModuleName, DisplayName, Description, Active, StartupIndex,
                    ModuleType, "Index", ImageIndex, ToolBarIndex, ActionType, ActionName,
                    FrameClassName) VALUES
    ('SYSTEM_PAGES', 'SYS_USER', '个人资料', '编辑您的用户资料，修改登录密码', 1, 0, 2, 0, 0, 0,
     1, '', 'TSystemUserFrame'),
    ('SYSTEM_PAGES', 'SYS_PREFS', '系统选项', '编辑系统选项，或将系统重置为初次安装的状态', 1,
     0, 2, 1, 0, 0, 1, '', 'TSystemPrefsFrame'),
    ('SYSTEM_PAGES', 'SYS_BACKUP', '数据备份与恢复', '将全部系统数据备份到文件，或从备份恢复',
     1, 0, 2, 2, 0, 0, 1, '', 'TSystemBackupFrame'),
    ('SYSTEM_PAGES', 'SYS_MODULES', '功能模块设置', '选择主窗口中显示的功能模块', 1, 0, 1, 3, 0,
     0, 1, '', 'TSystemModuleFrame'),
    ('SYSTEM_PAGES', 'SYS_UPDATE', '系统更新', '查看软件和表单模板的版本，检查更新', 1, 0, 2, 4,
     0, 0, 1, '', 'TSystemUpdateFrame'),
    ('SYSTEM_PAGES', 'SYS_CONFIG', '系统配置', '服务地址、网络代理和开机时启动', 1, 0, 2, 5, 0,
     0, 9, '', 'TVexaSystemConfigForm'),
    ('SYSTEM_TOOLS', 'SYS_ABOUT', '软件信息', '显示版本和版权信息', 1, 0, 1, 0, 14, 1, 0,
     'actHelpAbout', ''),
    ('SYSTEM_TOOLS', 'SYS_LOGOUT', '注销', '注销当前用户，回到登录窗口', 1, 0, 1, 1, 15, 2, 0,
     'actLogout', ''),
    ('SYSTEM_TOOLS', 'SYS_EXIT', '退出', '退出系统', 1, 0, 1, 2, 13, 3, 0, 'actSystemExit', '');
