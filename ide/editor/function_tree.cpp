#include "ide/editor/function_tree.h"

#include <QStandardItemModel>

namespace {

struct Group {
    const char* title;
    std::initializer_list<const char*> entries;
};

// Entries read exactly as the library documents them, slips included.
const Group kGroups[] = {
    {"常用函数",
     {"app.launchApp(\"c:/windows/notepad.exe\")", "cs.home()", "cs.mouseLeftClick(30, 30)",
      "cs.mouseLeftDoubleClick(30, 30)", "cs.keyPress(91)", "imagev.mouseLeftClick(\"📷\")",
      "imagev.mouseLeftDoubleClick(\"📷\")", "imagev.findImage(\"📷\")", "ocr.imgText(\"📷\")",
      "image.findColor(img,\"#ff00ff\")", "image.findImage(imgBig,imgSmall)", "image.read(\"c:/a.png\")",
      "image.save(img,\"c:/a.png\", \"png\", 100)", "msg(\"hello\")", "sleep(1000)", "screenshots(\"c:/a.png\")",
      "toast(\"hello\")"}},
    {"app类", {"app.launchApp(appName)", "app.openUrl(url)"}},
    {"baseclass基础函数全局",
     {"getClip()", "getColor(x, y)", "msg(message)", "screenshots(path)", "sleep(n)", "toast(message)"}},
    {"cs控件类",
     {"cs.home()", "cs.mouseLeftClick(x, y)", "cs.mouseLeftDoubleClick(x, y)", "cs.mouseLeftDown(x, y)",
      "cs.mouseLeftUp(x, y)", "cs.mouseRightClick(x, y)", "cs.mouseRightDoubleClick(x, y)", "cs.mouseRightDown(x, y)",
      "cs.mouseRightUp(x, y)", "cs.mouseMiddleClick(x, y)", "cs.mouseMiddleDoubleClick(x, y)",
      "cs.mouseMiddleDown(x, y)", "cs.mouseMiddleUp(x, y)", "cs.mouseMove(x, y)", "cs.mouseDrag(x, y)", "cs.keyDown(n)",
      "cs.keyPress(n)", "cs.keyUp(n)"}},
    {"device设备类",
     {"device.baseOS()", "device.board()", "device.BootLoader()", "device.getBattery()", "device.getBrightness()",
      "device.getMusicMaxVolume", "device.height()", "device.isCharging()", "device.isScreenOn()",
      "device.setBrightness(num)", "device.width()"}},
    {"file文件类",
     {"file.append(path,text,[encoding])",
      "file.appendBytes(path,text)",
      "file.copy(formPath,toPath)",
      "file.create(path)",
      "file.remove(path)",
      "file.exists(path)",
      "file.getFileLiens(path)",
      "file.getFileLongDatepath)",
      "file.getFileSize(path)",
      "file.getFileStringDate(path)",
      "file.getName(path)",
      "file.isDir(path)",
      "file.isEmptyDir(path)",
      "file.isFile(path)",
      "file.listDirCount(path)",
      "file.listDirpath()",
      "file.mkdirs(path)",
      "file.move(fromPath,toPath)",
      "file.read(path,[encoding])",
      "file.readBytes(path)",
      "file.readLineByNum(path,lines)",
      "file.rename(fromPath,name)",
      "file.write(path,text,[encoding])"}},
    {"image图片类",
     {"image.blur(img,x,y,type,[point])",
      "image.clip(img,x,y,w,h)",
      "image.concat(img1,img2,direction)",
      "image.cvtColor(img,code,[dstCn])",
      "image.detectsColor(img,color,x,y,threshold,algorithm)",
      "image.findColor(img,color,[threshold],[rect])",
      "image.findColorEquals(img,color,[rect])",
      "image.findImage(img,template,[threshold],[rect],[level])",
      "image.fromBase64(data)",
      "image.fromBytes(bytes)",
      "image.gaussianBlur(img,x,y,sigmaX,sigmaY,type)",
      "image.grayscale(img,[dstCn])",
      "image.inRange(img,lowerBound,upperBound)",
      "image.interval(img,color,threshold)",
      "image.load(url)",
      "image.pixel(img,x,y)",
      "image.read(path)",
      "image.resize(img,x,y,interpolation)",
      "image.rotate(img,x,y,degree)",
      "image.save(img,path,format,quality)",
      "image.scale(img,x,y,interpolation)",
      "image.toBase64(img,format,quality)",
      "image.toBytes(img,format,quality)"}},
    {"imagev图片可视化操控类",
     {"imagev.mouseLeftClick(\"📷\")", "imagev.mouseLeftClickRect(\"📷\",[rect])", "imagev.mouseLeftDoubleClick(\"📷\")",
      "imagev.mouseLeftDoubleClickRect(\"📷\",[rect]))", "imagev.mouseLeftDown(\"📷\")",
      "imagev.mouseLeftDownRect(\"📷\",[rect]))", "imagev.mouseLeftUp(\"📷\")", "imagev.mouseLeftUpRect(\"📷\",[rect]))",
      "imagev.mouseRightClick(\"📷\")", "imagev.mouseRightClickRect(\"📷\",[rect]))",
      "imagev.mouseRightDoubleClick(\"📷\")", "imagev.mouseRightDoubleClickRect(\"📷\",[rect]))",
      "imagev.mouseRightDown(\"📷\")", "imagev.mouseRightDownRect(\"📷\",[rect]))", "imagev.mouseRightUp(\"📷\")",
      "imagev.mouseRightUpRect(\"📷\",[rect]))", "imagev.findImage(\"📷\")"}},
    {"ocr图像识别类", {"ocr.imgText(\"📷\")", "ocr.imgTextPath()"}},
    {"sqlite数据库操作类",
     {"sqlite.close()", "sqlite.creat(path)", "sqlite.createTable(tableName, columns)", "sqlite.dropTable(tableName)",
      "sqlite.execSQL(sql)"}},
    {"utils工具类",
     {"utils.createQRCode(content,width,[logo])", "utils.decodeAes(eData, password)", "utils.decodeBase64(eData)",
      "utils.decodeDes(eData, password)", "utils.decodeQRCode(img)", "utils.decodeRc4(eData, password)",
      "utils.encodeAes(data, password)", "utils.encodeBase64(data)", "utils.encodeDes(data, password)",
      "utils.encodeRc4(data, password)", "utils.md5(str)", "utils.randomInt(min, max)",
      "utils.unZip(zipFilePath, dest, [password])", "utils.unZipDir(Dir, dest, [password])",
      "utils.zipDir(dir, dest, [password])", "utils.zipFile(filePath, dest, [password])"}},
};

}  // namespace

QStandardItemModel* buildFunctionReferenceModel() {
    auto* model = new QStandardItemModel();
    QStandardItem* root = model->invisibleRootItem();
    for (const Group& group : kGroups) {
        auto* groupRow = new QStandardItem(QString::fromUtf8(group.title));
        root->appendRow(groupRow);
        for (const char* entry : group.entries) groupRow->appendRow(new QStandardItem(QString::fromUtf8(entry)));
    }
    return model;
}
