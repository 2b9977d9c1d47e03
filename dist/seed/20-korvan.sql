-- The regional edition's initial data: a fresh installation loads the shell, the tax workspace,
-- the regional edition and the system pages, starts with the regional login and main windows,
-- and opens the regional workspace after login. The account-property definitions of the
-- enterprise's basic information and collection-management properties, with the code tables of
-- their lists, are what the regional account manager shows and the new-form wizard reads.

UPDATE SystemConfig SET Value = 'vexa_main,vexa_tax,korvanfull,vexa_modules'
    WHERE UserID = 0 AND Category = 'SYSTEM' AND Name = 'LOADBPLPACKAGES';
UPDATE SystemConfig SET Value = 'TKorvanLoginForm'
    WHERE UserID = 0 AND Category = 'UI' AND Name = 'LOGINFORMCLASSNAME';
UPDATE SystemConfig SET Value = 'TKorvanMainForm'
    WHERE UserID = 0 AND Category = 'UI' AND Name = 'MAINFORMCLASSNAME';

-- The workspace's category and its module, opened when the main window starts.
INSERT INTO Category (Category, Label, Description, Level, CatType, Parent, "Index", ImageIndex,
                      ImageIndex2, MenuIndex, MenuLevel, MenuCaption) VALUES
    ('KORVAN', '企业所得税', '企业所得税申报', 1, 1, '', 10, 0, -1, 10, 1, '申报(&D)'),
    ('KORVAN_EIT', '申报管理', '企业帐号与申报表', 2, 3, 'KORVAN', 0, 0, -1, 0, 2, '申报管理(&E)');
INSERT INTO Module (Category, ModuleName, DisplayName, Description, Active, StartupIndex,
                    ModuleType, "Index", ImageIndex, ToolBarIndex, ActionType, ActionName,
                    FrameClassName) VALUES
    ('KORVAN_EIT', 'KORVAN_EITMAIN', '企业所得税申报',
     '新建和维护企业帐号，创建、填写、删除申报表，备份与恢复数据', 1, 1, 1, 0, 0, 0, 1, '',
     'TKorvanEitMainFrame');

-- The captions of the property categories and of the period kinds.
INSERT INTO CodeTable (Name, Code, Description) VALUES
    ('FORM.BizDateType', '0', '不定期'),
    ('FORM.BizDateType', '1', '月报'),
    ('FORM.BizDateType', '2', '季报'),
    ('FORM.BizDateType', '3', '年报'),
    ('CAT.TAX', 'TAX', '企业所得税'),
    ('CAT.INFO', 'INFO', '企业基本信息'),
    ('CAT.QYSDSND', 'QYSDSND', '征收管理信息');

-- The account properties (EditType: 2 check box, 3 radio group, 6 amount, 7 percentage, 8 date;
-- others a text box, or a list with a code table).
INSERT INTO AccountPropDef (Category, SubCategory, Name, Label, DefaultValue, Description,
                            Editable, Visible, CodeTable, EditType, Required) VALUES
    ('TAX', 'INFO', 'NSRSBH', '纳税人识别号', '', '', 1, 1, NULL, '0', 1),
    ('TAX', 'INFO', 'GSDZDAH', '国税电子档案号', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'DSJSJDM', '地税计算机代码', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'NSRMC', '纳税人名称(中文)', '', '', 1, 1, NULL, '0', 1),
    ('TAX', 'INFO', 'NSRMCYW', '纳税人名称(英文)', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'SCJYDZ', '经营地址(中文)', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'SCJYDZYW', '经营地址(英文)', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'SCJYDZYB', '经营地邮编', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'GSZCRQ', '工商注册日期', '', '', 1, 1, NULL, '8', 0),
    ('TAX', 'INFO', 'SWDJRQ', '税务登记日期', '', '', 1, 1, NULL, '8', 0),
    ('TAX', 'INFO', 'KYRQ', '开业日期', '', '', 1, 1, NULL, '8', 0),
    ('TAX', 'INFO', 'FDDBRMC', '法人代表', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'CWFZRMC', '财务负责人', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'BSRMC', '办税员', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'BSRDH', '办税员电话', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'BSRYX', '办税员电子邮件', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'HYDM', '行业代码', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'HYMC', '行业名称', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'DJZCLXDM', '登记注册类型代码', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'DJZCLXMC', '登记注册类型名称', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'SWJGDM', '主管税务机关代码', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'SWJGMC', '主管税务机关名称', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'NSRSWJGDM', '纳税人税务机关代码', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'INFO', 'NSRSWJGMC', '纳税人税务名称', '', '', 1, 1, NULL, '0', 0),
    ('TAX', 'QYSDSND', 'NSRLB', '中国居民标志', '1', '', 1, 1, 'TAX.QYSDSND.NSRLB', '0', 1),
    ('TAX', 'QYSDSND', 'GDSBS', '国地税标识', '1', '', 1, 1, 'TAX.QYSDSND.GDSBS', '0', 0),
    ('TAX', 'QYSDSND', 'QYLX', '企业类型', '0', '', 1, 1, 'TAX.QYSDSND.QYLX', '0', 1),
    ('TAX', 'QYSDSND', 'SYKJZD', '适用会计制度', '1', '', 1, 1, 'TAX.QYSDSND.SYKJZD', '0', 1),
    ('TAX', 'QYSDSND', 'QYSDSBS', '企业所得税标识', '0', '', 1, 1, 'TAX.QYSDSND.QYSDSBS', '0', 1),
    ('TAX', 'QYSDSND', 'KDQSSZYQY', '跨地区经营汇总纳税企业', '0', '', 1, 1, 'TAX.QYSDSND.KDQSSZYQY', '0', 0),
    ('TAX', 'QYSDSND', 'ZSQ', '征收期', '2', '', 1, 1, 'TAX.QYSDSND.ZSQ', '0', 0),
    ('TAX', 'QYSDSND', 'ZSFS', '征收方式', '1', '', 1, 1, 'TAX.QYSDSND.ZSFS', '3', 1),
    ('TAX', 'QYSDSND', 'YJFS', '预缴方式', '1', '', 1, 1, 'TAX.QYSDSND.YJFS', '0', 0),
    ('TAX', 'QYSDSND', 'HDFS', '核定方式', '', '', 1, 1, 'TAX.QYSDSND.HDFS', '0', 0),
    ('TAX', 'QYSDSND', 'YSSDL', '应税所得率', '', '', 1, 1, NULL, '7', 0),
    ('TAX', 'QYSDSND', 'HDSE', '核定税额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'JWSDDKFF', '境外所得抵扣方法', '1', '', 1, 1, 'TAX.QYSDSND.JWSDDKFF', '0', 0),
    ('TAX', 'QYSDSND', 'GQZRSS6', '六年前股权转让损失余额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'BYKCJSFF', '不予扣除项目计算方法', '', '', 1, 1, 'TAX.QYSDSND.BYKCJSFF', '0', 0),
    ('TAX', 'QYSDSND', 'SFCSGJJXZHJZHY', '是否从事国家限制和禁止行业', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'SFYGXJSQYJM', '有[高新技术企业减免]', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'SFYMCBFJM', '有[民族自治地方企业所得税分享部分减免]', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'SFYGDQYHJM', '有[过渡期税收优惠减免]', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'SFYQTJM', '有[其他减免]', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'HJBH5', '[环境保护专用设备的投资额抵免税额]前5年余额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'JJNJS5', '[节能节水专用设备的投资额抵免]前5年余额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'AQSC5', '[安全生产专用设备的投资额抵免]前5年余额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'QTDM5', '[其他抵免]前5年余额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'SBLB', '申报类别', '0', '', 1, 1, 'TAX.QYSDSND.SBLB', '0', 0),
    ('TAX', 'QYSDSND', 'HJBZ', '汇缴企业标志', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'NDJDYJBL', '年度就地预缴比例/税率', '', '', 1, 1, NULL, '7', 0),
    ('TAX', 'QYSDSND', 'GLJY', '关联业务往来报告表-有关联交易', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'JWTZ', '关联业务往来报告表-有境外投资', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'JWZFKX', '关联业务往来报告表-有向境外支付款项', '0', '', 1, 1, NULL, '2', 0),
    ('TAX', 'QYSDSND', 'YYJSDSE', '已预缴所得税额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'ZJGFTSDSE', '汇总纳税的总机构分摊预缴的税额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'ZYFPSDSE', '汇总纳税的总机构财政调库预缴的税额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'FZJGFTSDSE', '汇总纳税的总机构所属分支机构分摊的预缴税额', '', '', 1, 1, NULL, '6', 0),
    ('TAX', 'QYSDSND', 'LJJZYHNDCCE', '广告费以前年度累计结转扣除额', '', '', 1, 1, NULL, '6', 0);

INSERT INTO CodeTable (Name, Code, Description) VALUES
    ('TAX.QYSDSND.NSRLB', '1', '居民企业'),
    ('TAX.QYSDSND.NSRLB', '2', '非居民企业'),
    ('TAX.QYSDSND.GDSBS', '1', '国税'),
    ('TAX.QYSDSND.GDSBS', '2', '地税'),
    ('TAX.QYSDSND.QYLX', '0', '一般企业'),
    ('TAX.QYSDSND.QYLX', '1', '金融企业'),
    ('TAX.QYSDSND.QYLX', '2', '事业单位、社会团体、民办非企业单位'),
    ('TAX.QYSDSND.QYLX', '3', '其他企业'),
    ('TAX.QYSDSND.SYKJZD', '1', '企业会计准则'),
    ('TAX.QYSDSND.SYKJZD', '2', '小企业会计准则'),
    ('TAX.QYSDSND.SYKJZD', '3', '企业会计制度'),
    ('TAX.QYSDSND.SYKJZD', '4', '银行类金融企业会计制度'),
    ('TAX.QYSDSND.SYKJZD', '5', '证券类金融企业会计制度'),
    ('TAX.QYSDSND.SYKJZD', '6', '保险类金融企业会计制度'),
    ('TAX.QYSDSND.SYKJZD', '7', '担保类金融企业会计制度'),
    ('TAX.QYSDSND.SYKJZD', '8', '事业单位会计准则'),
    ('TAX.QYSDSND.SYKJZD', '9', '民间非营利组织会计制度'),
    ('TAX.QYSDSND.QYSDSBS', '0', '非汇总纳税企业'),
    ('TAX.QYSDSND.QYSDSBS', '1', '汇总纳税总机构'),
    ('TAX.QYSDSND.QYSDSBS', '2', '汇总纳税分支机构'),
    ('TAX.QYSDSND.QYSDSBS', '3', '汇总纳税总机构（仅就地预缴）'),
    ('TAX.QYSDSND.KDQSSZYQY', '0', '否'),
    ('TAX.QYSDSND.KDQSSZYQY', '1', '是'),
    ('TAX.QYSDSND.ZSQ', '1', '按月'),
    ('TAX.QYSDSND.ZSQ', '2', '按季'),
    ('TAX.QYSDSND.ZSQ', '3', '按年'),
    ('TAX.QYSDSND.ZSFS', '1', '查账征收'),
    ('TAX.QYSDSND.ZSFS', '2', '核定征收'),
    ('TAX.QYSDSND.YJFS', '1', '按照实际利润额预缴'),
    ('TAX.QYSDSND.YJFS', '2', '按照上一纳税年度应纳税所得额平均额预缴'),
    ('TAX.QYSDSND.YJFS', '3', '按照税务机关确定的其他方法预缴'),
    ('TAX.QYSDSND.HDFS', '1', '定额征收'),
    ('TAX.QYSDSND.HDFS', '2', '核定应纳所得税额'),
    ('TAX.QYSDSND.HDFS', '3', '核定应税所得率（能核算收入总额的）'),
    ('TAX.QYSDSND.HDFS', '4', '核定应税所得率（能核算成本费用总额的）'),
    ('TAX.QYSDSND.JWSDDKFF', '1', '分国不分项'),
    ('TAX.QYSDSND.JWSDDKFF', '2', '不分国不分项'),
    ('TAX.QYSDSND.BYKCJSFF', '1', '分摊比例法'),
    ('TAX.QYSDSND.BYKCJSFF', '2', '直接计算法'),
    ('TAX.QYSDSND.SBLB', '0', '非汇总申报'),
    ('TAX.QYSDSND.SBLB', '1', '本级申报'),
    ('TAX.QYSDSND.SBLB', '2', '全辖申报'),
    ('TAX.QYSDSND.SBLB', '3', '就地申报');
