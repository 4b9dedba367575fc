object Form1: TForm1
  object XPButton1: TXPButton
    Name = 'Renamed'
  end
  object XPButton2: TNoSuchClass
  end
end
