-- The local database "VexaDB": every table of the client and the delivered settings rows.
-- Run once on a database without tables; PRAGMA user_version records the schema version so
-- that later versions can add their changes as upgrade steps.
-- Types: INTEGER keys are assigned by the database; BOOLEAN columns hold 1 or 0; DATETIME
-- columns hold the values the data modules write; VARCHAR widths document the limits the
-- client checks (the engine itself does not enforce them).

-- Settings: one row per setting and user; UserID 0 holds the global settings, user 1's rows
-- are the pattern copied for every new user.
CREATE TABLE SystemConfig (
    UserID INTEGER NOT NULL DEFAULT 0,
    Category VARCHAR(40) NOT NULL DEFAULT '',
    Name VARCHAR(60) NOT NULL DEFAULT '',
    Label VARCHAR(255),
    Description VARCHAR(255),
    Value TEXT,
    DefaultValue TEXT,
    Internal BOOLEAN NOT NULL DEFAULT 0
);
CREATE INDEX SystemConfigKey ON SystemConfig (Category, Name, UserID);

-- Code tables: one row per code; "CAT." + X names a category label, "SYSCAT." + X a settings
-- category.
CREATE TABLE CodeTable (
    Name VARCHAR(100) NOT NULL,
    Code VARCHAR(100),
    Description VARCHAR(255)
);
CREATE INDEX CodeTableName ON CodeTable (Name);

-- Whole code tables as XML documents (or the .dat file that holds one).
CREATE TABLE CodeTableXml (
    Name VARCHAR(100) NOT NULL PRIMARY KEY,
    CodeXml TEXT,
    CodeFileName VARCHAR(255),
    SubDirType VARCHAR(20)
);

-- Modules the main window can open.
CREATE TABLE Module (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Category VARCHAR(40),
    ModuleName VARCHAR(100) NOT NULL UNIQUE,
    DisplayName VARCHAR(100),
    Description VARCHAR(255),
    FormTypeID INTEGER,
    URL VARCHAR(255),
    Active BOOLEAN NOT NULL DEFAULT 0,
    StartupIndex INTEGER NOT NULL DEFAULT 0,
    ModuleType INTEGER NOT NULL DEFAULT 0,
    ExtProps VARCHAR(255),
    BizCategory VARCHAR(40),
    "Index" INTEGER NOT NULL DEFAULT 0,
    ImageIndex INTEGER NOT NULL DEFAULT 0,
    ToolBarIndex INTEGER NOT NULL DEFAULT 0,
    "Group" VARCHAR(40),
    VisibleFilter VARCHAR(40),
    EnabledFilter VARCHAR(40),
    ActionType INTEGER NOT NULL DEFAULT 0,
    ActionName VARCHAR(100),
    FrameCanShare BOOLEAN NOT NULL DEFAULT 0,
    FrameClassName VARCHAR(100),
    Version INTEGER NOT NULL DEFAULT 0
);

-- Categories: the navigation groups and menus of the main window.
CREATE TABLE Category (
    Category VARCHAR(40) NOT NULL PRIMARY KEY,
    Label VARCHAR(100),
    Description VARCHAR(255),
    Level INTEGER NOT NULL DEFAULT 0,
    CatType INTEGER NOT NULL DEFAULT 0,
    Parent VARCHAR(40),
    "Index" INTEGER NOT NULL DEFAULT 0,
    ImageIndex INTEGER NOT NULL DEFAULT 0,
    ImageIndex2 INTEGER NOT NULL DEFAULT -1,
    MenuIndex INTEGER NOT NULL DEFAULT 0,
    MenuLevel INTEGER NOT NULL DEFAULT 0,
    MenuCaption VARCHAR(100),
    VisibleFilter VARCHAR(40),
    EnabledFilter VARCHAR(40),
    Version INTEGER NOT NULL DEFAULT 0
);

-- Local users; the highest ID is the newest user.
CREATE TABLE "User" (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    UserName VARCHAR(100),
    Password VARCHAR(100),
    Enabled BOOLEAN NOT NULL DEFAULT 1,
    Name VARCHAR(100),
    Email VARCHAR(100),
    MobilePhone VARCHAR(40),
    WorkPhone VARCHAR(40),
    Fax VARCHAR(40),
    Address VARCHAR(255),
    PostCode VARCHAR(20),
    Region VARCHAR(100),
    Company VARCHAR(255),
    UserType VARCHAR(40),
    Industry VARCHAR(100),
    TaxPayerID VARCHAR(40),
    NtaxPayerID VARCHAR(40),
    Supervisor BOOLEAN NOT NULL DEFAULT 0,
    RegInServ BOOLEAN NOT NULL DEFAULT 0
);

-- Taxpayer accounts.
CREATE TABLE Account (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    FullName VARCHAR(128) NOT NULL,
    TaxPayerID VARCHAR(40) NOT NULL,
    TaxPayerPWD VARCHAR(255),
    TaxPayerLoginName VARCHAR(100),
    AccountType VARCHAR(10),
    ZorlaLoginName VARCHAR(100),
    ZorlaPWD VARCHAR(255)
);
CREATE INDEX AccountTaxPayerID ON Account (TaxPayerID);

-- One value of one property of one account.
CREATE TABLE AccountProp (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    AccountID INTEGER NOT NULL,
    Category VARCHAR(10) NOT NULL,
    SubCategory VARCHAR(10) NOT NULL,
    Name VARCHAR(40) NOT NULL,
    Value VARCHAR(255) NOT NULL
);
CREATE INDEX AccountPropKey ON AccountProp (AccountID, Category, SubCategory, Name);

-- The definitions of account properties, shared by all accounts.
CREATE TABLE AccountPropDef (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Category VARCHAR(40) NOT NULL,
    SubCategory VARCHAR(40) NOT NULL,
    Name VARCHAR(40) NOT NULL,
    Label VARCHAR(255) NOT NULL,
    DefaultValue VARCHAR(255),
    Description VARCHAR(255),
    Editable BOOLEAN NOT NULL DEFAULT 1,
    Visible BOOLEAN NOT NULL DEFAULT 1,
    CodeTable VARCHAR(40),
    FormEditable BOOLEAN NOT NULL DEFAULT 0,
    EditType VARCHAR(10),
    DataType VARCHAR(10),
    Required BOOLEAN NOT NULL DEFAULT 0,
    DataFormat VARCHAR(40)
);

-- Which user works with which account.
CREATE TABLE UserAccount (
    UserID INTEGER NOT NULL,
    AccountID INTEGER NOT NULL
);
CREATE INDEX UserAccountUser ON UserAccount (UserID);

-- Declaration forms.
CREATE TABLE Form (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    GUID VARCHAR(32),
    AccountID INTEGER,
    FormType INTEGER NOT NULL,
    Version VARCHAR(40),
    Build VARCHAR(40),
    CreateUser INTEGER NOT NULL,
    CreateDate DATETIME,
    ModifiedDate DATETIME,
    URL VARCHAR(255),
    BizDateBegin DATETIME,
    BizDateEnd DATETIME,
    BizDateType VARCHAR(20),
    SBBH VARCHAR(100),
    Memo VARCHAR(255)
);
CREATE INDEX FormAccount ON Form (AccountID, FormType);
CREATE INDEX FormURL ON Form (URL);

-- Kinds of forms with their templates and capability flags.
CREATE TABLE FormType (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Category VARCHAR(40),
    SubCategory VARCHAR(40),
    Name VARCHAR(40) NOT NULL UNIQUE,
    Description VARCHAR(255),
    TemplateURL VARCHAR(255),
    Version VARCHAR(40),
    Build VARCHAR(40),
    BizDateType VARCHAR(20),
    PzzlDm VARCHAR(40),
    FtConfig VARCHAR(255),
    BizCode VARCHAR(40),
    SortID REAL
);

-- Online submissions of forms.
CREATE TABLE FormResponse (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    FormID INTEGER NOT NULL,
    ServerID INTEGER,
    SubmitDate DATETIME NOT NULL,
    HandleDate DATETIME,
    State INTEGER NOT NULL,
    URL VARCHAR(255),
    ErrCode VARCHAR(32),
    ErrMessage VARCHAR(255)
);
CREATE INDEX FormResponseForm ON FormResponse (FormID);

-- Single cell values kept outside the workbooks, one row per cell and period.
CREATE TABLE FormDataList (
    AccountID INTEGER,
    FormTypeName VARCHAR(40),
    FormSheetName VARCHAR(100),
    CellName VARCHAR(40),
    DateRanges VARCHAR(40),
    Value TEXT
);
CREATE INDEX FormDataListKey ON FormDataList (AccountID, FormTypeName);

-- Entries of the forms' filling guide.
CREATE TABLE FormReference (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    FormName VARCHAR(40),
    FormSheetName VARCHAR(100),
    FormSheetIndex INTEGER,
    RowCell VARCHAR(40),
    FormItemName VARCHAR(255),
    FormItemCells VARCHAR(255),
    Category VARCHAR(40),
    Title VARCHAR(255),
    IsDefault BOOLEAN NOT NULL DEFAULT 0,
    IsFree BOOLEAN NOT NULL DEFAULT 0,
    Content TEXT
);
CREATE INDEX FormReferenceForm ON FormReference (FormName);

-- Update packages announced by the update service, one row per package name.
CREATE TABLE PackageVersion (
    VERSION_ID INTEGER,
    MAIN_VERSION VARCHAR(40),
    PACKAGE_NAME VARCHAR(100) NOT NULL UNIQUE,
    DISPLAY_NAME VARCHAR(255),
    PACKAGE_TYPE VARCHAR(20),
    VERSION_NO VARCHAR(40),
    BUILD_NO VARCHAR(40),
    DEPEND_VERSION INTEGER,
    FILE_URL VARCHAR(255),
    FILE_NAME VARCHAR(255),
    FILE_SIZE INTEGER,
    FILE_MD5 VARCHAR(32),
    COMPRESS_MODE VARCHAR(10),
    LOCAL_PATH VARCHAR(255),
    DOWNLOAD_MODE INTEGER,
    SUMMARY TEXT,
    VERSION INTEGER,
    NEED_RESTART BOOLEAN NOT NULL DEFAULT 0,
    SHELL_COMMAND TEXT,
    SQL_COMMAND TEXT,
    INSTALLED BOOLEAN NOT NULL DEFAULT 0,
    DOWNLOADED BOOLEAN NOT NULL DEFAULT 0
);

-- The settings categories the settings pages show.
INSERT INTO CodeTable (Name, Code, Description) VALUES
    ('SYSCAT.SYSTEM', 'SYSTEM', '系统'),
    ('SYSCAT.UI', 'UI', '界面'),
    ('SYSCAT.LOGIN', 'LOGIN', '登录'),
    ('SYSCAT.PROXY', 'PROXY', '网络代理'),
    ('SYSCAT.TAX', 'TAX', '申报'),
    ('SYSCAT.VFD', 'VFD', '表单数据');

-- The global settings with their defaults. Internal rows are kept by the program itself (or
-- edited on pages of their own) and are not listed by the settings grids.
INSERT INTO SystemConfig (UserID, Category, Name, Label, Description, Value, DefaultValue, Internal) VALUES
    (0, 'SYSTEM', 'VEXASERVICEURLSECURITY', '安全服务地址', '', '', '', 0),
    (0, 'SYSTEM', 'VEXAMAINAPPID', '主程序标识', '', '', '', 1),
    (0, 'SYSTEM', 'VEXAMAINVERSIONNAME', '主版本名称', '', '', '', 1),
    (0, 'UI', 'ABOUTTITLE', '关于窗口标题', '', '维克萨企业所得税申报客户端', '', 1),
    (0, 'UI', 'LOGINTITLE', '登录窗口标题', '', '维克萨 - 用户登录', '', 1),
    (0, 'UI', 'LOGINMEMO', '登录窗口说明', '', '', '', 1),
    (0, 'UI', 'LOGINMEMOSAM', '纳税人登录说明', '', '', '', 1),
    (0, 'UI', 'ACCOUNTTITLE', '纳税人窗口标题', '', '', '', 1),
    (0, 'UI', 'MAINTITLE', '主窗口标题', '', '维克萨企业所得税申报', '', 1),
    (0, 'UI', 'WIZARDMEMO', '向导说明', '', '', '', 1),
    (0, 'UI', 'WIZARDNEWFORMTITLE', '新建报表向导标题', '', '', '', 1),
    (0, 'UI', 'CATEGORYPAGELEFTTAB', '分类页签在左侧', '', '', '0', 0),
    (0, 'UI', 'MULTIPLEMODULETAB', '多模块页签', '', '', '0', 0),
    (0, 'SYSTEM', 'SINGLEUSER', '单用户', '', '', '0', 1),
    (0, 'SYSTEM', 'SINGLEACCOUNT', '单纳税人', '', '', '0', 1),
    (0, 'SYSTEM', 'ALLOWONLINETXN', '允许网上申报', '', '', '0', 1),
    (0, 'TAX', 'BIZDATEMODE', '允许修改所属期', '', '', '0', 0),
    (0, 'SYSTEM', 'CHECKCA', '检查证书', '', '', '0', 1),
    (0, 'SYSTEM', 'CHECKCAONLOGIN', '登录时检查证书', '', '', '0', 1),
    (0, 'SYSTEM', 'CHECKUPDATEONSTARTUP', '启动时检查更新', '', '', '0', 0),
    (0, 'SYSTEM', 'CHECKUPDATEINTERVAL', '检查更新间隔(秒)', '', '', '0', 0),
    (0, 'SYSTEM', 'AUTOUPDATE', '自动更新', '', '', '0', 0),
    (0, 'SYSTEM', 'VEXASERVICEURLSUPPORT', '支持服务地址', '', '', '', 0),
    (0, 'SYSTEM', 'VEXASERVICEURLDATA', '数据服务地址', '', '', '', 0),
    (0, 'SYSTEM', 'VEXASERVICEURLTAX', '申报服务地址', '', '', '', 0),
    (0, 'SYSTEM', 'SERVICECONNECTTIMEOUT', '服务连接超时(秒)', '', '', '15', 0),
    (0, 'SYSTEM', 'SERVICETIMEOUT', '服务响应超时(秒)', '', '', '120', 0),
    (0, 'SYSTEM', 'SERVICEMAXREPLYSIZE', '服务应答大小上限(MB)', '', '', '64', 0),
    (0, 'LOGIN', 'REMENBERPASSWORD', '记住密码', '', '', '0', 1),
    (0, 'LOGIN', 'AUTOLOGIN', '自动登录', '', '', '0', 1),
    (0, 'LOGIN', 'LOGINNAME', '登录名', '', '', '', 1),
    (0, 'LOGIN', 'LOGINPASSWORD', '登录密码', '', '', '', 1),
    (0, 'LOGIN', 'LOGINTYPE', '登录方式', '', '', '0', 1),
    (0, 'LOGIN', 'QUERYWHENREPLACEUSER', '切换用户时询问', '', '', '0', 1),
    (0, 'SYSTEM', 'COMMONVERSION', '公共版本', '', '', '', 1),
    (0, 'SYSTEM', 'ACCOUNTPWDENCRYPTTYPE', '纳税人密码加密方式', '', '', '', 1),
    (0, 'SYSTEM', 'REGIONID', '地区标识', '', '', '', 1),
    (0, 'SYSTEM', 'LASTUPDATEDATE', '最后更新日期', '', '', '', 1),
    (0, 'SYSTEM', 'CURRENTUPDATEVERSION', '当前更新版本', '', '', '0', 1),
    (0, 'SYSTEM', 'LOADBPLPACKAGES', '加载的程序包', '', 'vexa_main', '', 1),
    (0, 'SYSTEM', 'CONFIGURABLE', '允许修改系统配置', '', '', '0', 1),
    (0, 'PROXY', 'PROXYTYPE', '代理类型', '', '', '0', 1),
    (0, 'PROXY', 'HOST', '代理服务器', '', 'nil', '', 1),
    (0, 'PROXY', 'PORT', '代理端口', '', 'nil', '', 1),
    (0, 'PROXY', 'USERNAME', '代理用户名', '', 'nil', '', 1),
    (0, 'PROXY', 'PASSWORD', '代理密码', '', 'nil', '', 1),
    (0, 'PROXY', 'NEEDPROXYAUTHENTICATION', '代理需要验证', '', '', '0', 1),
    (0, 'UI', 'SIMPLESTYLE', '简洁风格', '', '', '1', 0),
    (0, 'UI', 'SIMPLESTYLEHEIGHT', '简洁风格窗口高度', '', '', '576', 1),
    (0, 'UI', 'SIMPLESTYLEWIDTH', '简洁风格窗口宽度', '', '', '324', 1),
    (0, 'UI', 'SIMPLESTYLELCWIDTH', '简洁风格左栏宽度', '', '', '315', 1),
    (0, 'UI', 'LOGOFILENAME', '标志图片文件', '', '', '', 1),
    (0, 'TAX', 'ENCRYPTPSW', '报文加密密码', '', '', '', 1),
    (0, 'TAX', 'ONLINETAXHOST', '网上申报服务主机', '', '', 'etax.lanchuan.example', 1),
    (0, 'TAX', 'ONLINETAXKEY', '网上申报登录对象密钥', '', '', '30958164', 1),
    (0, 'TAX', 'REALTIMEVALIDATEDATA', '实时校验数据', '', '', '0', 0),
    (0, 'UI', 'MAINFORMCLASSNAME', '主窗口类名', '', 'TVexaMainForm', '', 1),
    (0, 'UI', 'LOGINFORMCLASSNAME', '登录窗口类名', '', 'TVexaLoginForm', '', 1),
    (0, 'SYSTEM', 'RUNONOSSTARTUP', '开机时启动', '', '', '0', 1),
    (0, 'VFD', 'DYNAROW', '动态行', '', '', '0', 0),
    (0, 'TAX', 'USEWIZARD', '使用新建报表向导', '', '', '0', 0),
    (0, 'SYSTEM', 'QUERYCREATEACCOUNT', '询问是否创建纳税人', '', '', '0', 0),
    (0, 'SYSTEM', 'CURRENTSOFTWAREVERSION', '软件版本', '', '', '', 1),
    (0, 'SYSTEM', 'MAINFORMCLOSEMODAL', '关闭主窗口时退出', '', '', '0', 0),
    (0, 'SYSTEM', 'ISUSERSHARERELATEDDATA', '用户共享纳税人和报表', '', '', '0', 1),
    (0, 'SYSTEM', 'NBREMOTEADDRESS', '补充数据服务地址', '', '', '', 0),
    (0, 'SYSTEM', 'EMAILNOTENABLE', '发送远程日志', '', '', '0', 1),
    (0, 'SYSTEM', 'DEFAULTMODULEIMAGEINDEX', '新模块图标序号', '', '', '', 1),
    (0, 'UI', 'DEFAULTSKINNAME', '界面皮肤', '', '', '', 1),
    (0, 'UI', 'STARTUPINFORMATION', '启动提示', '', 'nil', '', 1),
    (0, 'TAX', 'CELLDIGIT', '数值小数位数', '', '', '', 1),
    (0, 'SYSTEM', 'DEFAULTLOCALPASSWORD', '默认本地密码', '新安装的本地用户sa的密码', '123456', '123456', 1);

-- The pattern rows of user 1: the settings whose setters write the current user's row.
INSERT INTO SystemConfig (UserID, Category, Name, Label, Description, Value, DefaultValue, Internal)
    SELECT 1, Category, Name, Label, Description, Value, DefaultValue, Internal
    FROM SystemConfig
    WHERE UserID = 0 AND Category || '.' || Name IN (
        'SYSTEM.VEXASERVICEURLSECURITY', 'SYSTEM.VEXASERVICEURLSUPPORT',
        'SYSTEM.VEXASERVICEURLDATA', 'SYSTEM.VEXASERVICEURLTAX', 'SYSTEM.SINGLEUSER',
        'SYSTEM.SINGLEACCOUNT', 'SYSTEM.ALLOWONLINETXN', 'TAX.BIZDATEMODE', 'SYSTEM.AUTOUPDATE',
        'VFD.DYNAROW', 'TAX.USEWIZARD', 'SYSTEM.QUERYCREATEACCOUNT');

-- The form types of the sample templates shipped in template/, so that a fresh installation has
-- forms to create (period kinds: 1 month, 2 quarter, 3 year).
INSERT INTO FormType (Category, SubCategory, Name, Description, TemplateURL, Version, Build,
                      BizDateType, PzzlDm, FtConfig, SortID) VALUES
    ('TAX', 'QYSDS', 'SAMPLE_A', '企业所得税月（季）度预缴纳税申报表（示例）', 'A_季报.xls', '1.0', '1',
     '2', '', '10000000000', 1),
    ('TAX', 'QYSDS', 'SAMPLE_B', '关联业务往来报告表（示例）', 'B_关联.xls', '1.0', '1', '3', '',
     '10000010000', 2),
    ('TAX', 'QYSDS', 'SAMPLE_C', '汇总纳税分支机构分配表（示例）', 'C_分支.xls', '1.0', '1', '3', '',
     '10000000000', 3);

PRAGMA user_version = 1;
